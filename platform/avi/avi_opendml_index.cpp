#include <vector>

#include "frame/byte_order.h"
#include "platform/avi/avi_index.h"
#include "platform/avi/riff_chunk_reader.h"

namespace {

constexpr std::size_t kIndexHeaderSize = 24;
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
constexpr uint32_t kNotKeyFrame = 0x80000000;

// Appends the entries of a standard index (the data of an 'ix##' chunk, or
// an 'indx' that indexes chunks itself).
bool AppendStandardIndex(const InputFile& file, std::span<const uint8_t> bytes,
                         AviStreamIndex& index) {
  if (bytes.size() < kIndexHeaderSize) return false;
  const uint8_t* p = bytes.data();
  if (LoadLe16(p) != 2 || p[2] != 0 || p[3] != kIndexOfChunks) return false;
  const uint64_t count = LoadLe32(p + 4);
  const uint64_t base = LoadLe64(p + 12);
  if (count > (bytes.size() - kIndexHeaderSize) / 8) return false;
  const uint64_t length = file.Length();
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = p + kIndexHeaderSize + 8 * i;
    const uint64_t relative = LoadLe32(entry);
    const uint32_t sizeField = LoadLe32(entry + 4);
    const uint32_t size = sizeField & ~kNotKeyFrame;
    if (base > length || relative > length - base || size > length - base - relative) return false;
    index.push_back({base + relative, size, (sizeField & kNotKeyFrame) == 0});
  }
  return true;
}

}  // namespace

std::optional<AviStreamIndex> ReadOpenDmlIndex(const InputFile& file,
                                               std::span<const uint8_t> superIndex,
                                               uint64_t& budget) {
  if (superIndex.size() < kIndexHeaderSize) return std::nullopt;
  const uint8_t* p = superIndex.data();
  AviStreamIndex index;
  if (p[3] == kIndexOfChunks) {
    if (!AppendStandardIndex(file, superIndex, index)) return std::nullopt;
    return index;
  }
  if (LoadLe16(p) != 4 || p[3] != kIndexOfIndexes) return std::nullopt;
  const uint64_t count = LoadLe32(p + 4);
  if (count > (superIndex.size() - kIndexHeaderSize) / 16) return std::nullopt;
  std::vector<uint8_t> chunkData;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t offset = LoadLe64(p + kIndexHeaderSize + 16 * i);
    const auto chunk = ReadChunkAt(file, offset, file.Length());
    if (!chunk || chunk->truncated || chunk->dataSize + 8 > budget) return std::nullopt;
    budget -= chunk->dataSize + 8;
    chunkData.resize(chunk->dataSize);
    if (!file.ReadAt(chunk->dataOffset, chunkData)) return std::nullopt;
    if (!AppendStandardIndex(file, chunkData, index)) return std::nullopt;
  }
  return index;
}
