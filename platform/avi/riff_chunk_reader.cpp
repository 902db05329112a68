#include "platform/avi/riff_chunk_reader.h"

#include <algorithm>
#include <array>

#include "frame/byte_order.h"

uint64_t RiffChunk::NextOffset() const {
  const uint64_t end = DataEnd();
  if (truncated) return end;
  return std::min(end + dataSize % 2, parentEnd);
}

std::optional<RiffChunk> ReadChunkAt(const InputFile& file, uint64_t offset, uint64_t parentEnd) {
  parentEnd = std::min(parentEnd, file.Length());
  if (offset > parentEnd || parentEnd - offset < 8) return std::nullopt;
  std::array<uint8_t, 8> header{};
  if (!file.ReadAt(offset, header)) return std::nullopt;
  RiffChunk chunk;
  chunk.id = LoadLe32(header.data());
  chunk.declaredSize = LoadLe32(header.data() + 4);
  chunk.dataOffset = offset + 8;
  chunk.parentEnd = parentEnd;
  const uint64_t room = parentEnd - chunk.dataOffset;
  chunk.truncated = chunk.declaredSize > room;
  chunk.dataSize = std::min<uint64_t>(chunk.declaredSize, room);
  return chunk;
}

std::optional<uint32_t> ReadFourCcAt(const InputFile& file, uint64_t offset, uint64_t end) {
  if (offset > end || end - offset < 4) return std::nullopt;
  std::array<uint8_t, 4> bytes{};
  if (!file.ReadAt(offset, bytes)) return std::nullopt;
  return LoadLe32(bytes.data());
}

std::optional<MemoryChunk> MemoryChunkReader::Next() {
  if (bytes_.size() - offset_ < 8) return std::nullopt;
  const uint8_t* header = bytes_.data() + offset_;
  const std::size_t dataOffset = offset_ + 8;
  const std::size_t size = std::min<std::size_t>(LoadLe32(header + 4), bytes_.size() - dataOffset);
  MemoryChunk chunk{LoadLe32(header), bytes_.subspan(dataOffset, size)};
  offset_ = std::min(dataOffset + size + size % 2, bytes_.size());
  return chunk;
}
