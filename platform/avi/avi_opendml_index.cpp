#include <algorithm>
#include <array>
#include <vector>

#include "frame/byte_order.h"
#include "platform/avi/avi_index.h"
#include "platform/avi/riff_chunk_reader.h"

namespace {

constexpr std::size_t kIndexHeaderSize = 24;
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
constexpr uint32_t kNotKeyFrame = 0x80000000;
constexpr uint64_t kStandardEntrySize = 8;
constexpr uint64_t kSuperEntrySize = 16;
// Entries are read this many bytes at a time.
constexpr uint64_t kPieceSize = 64 * 1024;

using IndexHeader = std::array<uint8_t, kIndexHeaderSize>;

std::optional<IndexHeader> ReadIndexHeader(const InputFile& file, const AviByteRange& range) {
  IndexHeader header{};
  if (range.end - range.begin < kIndexHeaderSize || !file.ReadAt(range.begin, header)) {
    return std::nullopt;
  }
  return header;
}

// Calls `take` with each of `count` entries of `entrySize` bytes that
// follow the header of `range`, read a piece at a time; false when they do
// not fit in the range, a read fails or `take` refuses one.
template <typename Take>
bool ForEachEntry(const InputFile& file, const AviByteRange& range, uint64_t count,
                  uint64_t entrySize, Take take) {
  if (count > (range.end - range.begin - kIndexHeaderSize) / entrySize) return false;
  std::vector<uint8_t> piece;
  const uint64_t perPiece = kPieceSize / entrySize;
  for (uint64_t done = 0; done < count;) {
    const uint64_t now = std::min(perPiece, count - done);
    piece.resize(now * entrySize);
    if (!file.ReadAt(range.begin + kIndexHeaderSize + done * entrySize, piece)) return false;
    for (uint64_t i = 0; i < now; ++i) {
      if (!take(piece.data() + i * entrySize)) return false;
    }
    done += now;
  }
  return true;
}

// Adds the entries of a standard index (the data of an 'ix##' chunk, or an
// 'indx' that indexes chunks itself).
bool AppendStandardIndex(const InputFile& file, const AviByteRange& range,
                         AviStreamIndex& index) {
  const auto header = ReadIndexHeader(file, range);
  if (!header) return false;
  const uint8_t* p = header->data();
  if (LoadLe16(p) != 2 || p[2] != 0 || p[3] != kIndexOfChunks) return false;
  const uint64_t count = LoadLe32(p + 4);
  const uint64_t base = LoadLe64(p + 12);
  const uint64_t length = file.Length();
  return ForEachEntry(file, range, count, kStandardEntrySize, [&](const uint8_t* entry) {
    const uint64_t relative = LoadLe32(entry);
    const uint32_t sizeField = LoadLe32(entry + 4);
    const uint32_t size = sizeField & ~kNotKeyFrame;
    if (base > length || relative > length - base || size > length - base - relative) {
      return false;
    }
    index.push_back({base + relative, size, (sizeField & kNotKeyFrame) == 0});
    return true;
  });
}

}  // namespace

std::optional<AviStreamIndex> ReadOpenDmlIndex(const InputFile& file,
                                               const AviByteRange& superIndex,
                                               AviStreamIndex index, uint64_t& budget) {
  const auto header = ReadIndexHeader(file, superIndex);
  if (!header) return std::nullopt;
  const uint8_t* p = header->data();
  if (p[3] == kIndexOfChunks) {
    if (!AppendStandardIndex(file, superIndex, index)) return std::nullopt;
    return index;
  }
  if (LoadLe16(p) != 4 || p[3] != kIndexOfIndexes) return std::nullopt;
  const uint64_t count = LoadLe32(p + 4);
  const bool read = ForEachEntry(file, superIndex, count, kSuperEntrySize, [&](const uint8_t* entry) {
    const auto chunk = ReadChunkAt(file, LoadLe64(entry), file.Length());
    if (!chunk || chunk->truncated || chunk->dataSize + 8 > budget) return false;
    budget -= chunk->dataSize + 8;
    return AppendStandardIndex(file, {chunk->dataOffset, chunk->DataEnd()}, index);
  });
  if (!read) return std::nullopt;
  return index;
}
