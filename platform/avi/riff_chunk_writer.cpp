/*
 * Begin writes a header and pushes the place of its size field; EndChunk pops the innermost chunk
 * and measures it by how far the file's position has moved. Chunks thus close in the reverse of
 * the order they began. WriteChunk and WriteChunkThrough have all their data at hand and leave the
 * stack alone.
 */
#include "platform/avi/riff_chunk_writer.h"

#include <array>

#include "frame/byte_order.h"

bool RiffChunkWriter::Begin(uint32_t id, uint32_t size, bool sized) {
  std::array<uint8_t, 8> header{};
  StoreLe32(header.data(), id);
  StoreLe32(header.data() + 4, size);
  // Taken before the header is written, so 4 bytes on is the size field. The chunk is pushed even
  // if the write fails.
  open_.push_back({file_.Position() + 4, sized, size});
  return file_.Write(header);
}

bool RiffChunkWriter::BeginChunk(uint32_t id) { return Begin(id, 0, false); }

bool RiffChunkWriter::BeginSizedChunk(uint32_t id, uint32_t size) { return Begin(id, size, true); }

bool RiffChunkWriter::BeginList(uint32_t id, uint32_t listType) {
  std::array<uint8_t, 4> type{};
  StoreLe32(type.data(), listType);
  return BeginChunk(id) && file_.Write(type);
}

bool RiffChunkWriter::BeginSizedList(uint32_t id, uint32_t listType, uint32_t size) {
  std::array<uint8_t, 4> type{};
  StoreLe32(type.data(), listType);
  return Begin(id, size, true) && file_.Write(type);
}

bool RiffChunkWriter::EndChunk() {
  if (open_.empty()) return false;
  const OpenChunk chunk = open_.back();
  open_.pop_back();
  // With the size field at 104, data starts at 108; a position of 113 makes 5 bytes and one of
  // padding. Pad bytes of inner chunks count here.
  const uint64_t size = file_.Position() - (chunk.sizeField + 4);
  if (chunk.sized) {
    if (size != chunk.size) return false;
  } else {
    std::array<uint8_t, 4> sizeBytes{};
    StoreLe32(sizeBytes.data(), static_cast<uint32_t>(size));
    if (!file_.Patch(chunk.sizeField, sizeBytes)) return false;
  }
  if (size % 2 == 0) return true;
  const uint8_t pad = 0;
  return file_.Write({&pad, 1});
}

bool RiffChunkWriter::WriteChunk(uint32_t id, std::span<const uint8_t> data) {
  std::array<uint8_t, 8> header{};
  StoreLe32(header.data(), id);
  StoreLe32(header.data() + 4, static_cast<uint32_t>(data.size()));
  if (!file_.Write(header) || !file_.Write(data)) return false;
  if (data.size() % 2 == 0) return true;
  const uint8_t pad = 0;
  return file_.Write({&pad, 1});
}

bool RiffChunkWriter::WriteChunkThrough(uint32_t id, std::span<const uint8_t> data) {
  std::array<uint8_t, 8> header{};
  StoreLe32(header.data(), id);
  StoreLe32(header.data() + 4, static_cast<uint32_t>(data.size()));
  const uint8_t pad = 0;
  // For even sizes the pad span is empty, so one call serves both cases.
  return file_.WriteThrough({header, data, {&pad, data.size() % 2}});
}
