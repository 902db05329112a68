/*
 * Reads the 16-byte entries of the legacy index a piece at a time and adds each to the index of
 * its stream. The first entry that names a known stream settles what the offsets count from, and
 * the later ones rely on it. One entry whose data would pass the end of the file rejects the whole
 * index, along with the entries already added.
 */
#include <algorithm>
#include <vector>

#include "frame/byte_order.h"
#include "platform/avi/avi_index.h"
#include "platform/avi/riff_chunk_reader.h"
#include "platform/avi/riff_fourcc.h"

namespace {

constexpr uint64_t kEntrySize = 16;
constexpr uint64_t kPieceSize = 4096 * kEntrySize;

bool ChunkIdAt(const InputFile& file, uint64_t offset, uint32_t id) {
  const auto found = ReadFourCcAt(file, offset, file.Length());
  return found && *found == id;
}

}  // namespace

std::optional<std::vector<AviStreamIndex>> ReadLegacyIndex(const InputFile& file,
                                                           const AviFileLayout& layout,
                                                           std::vector<AviStreamIndex> indexes) {
  if (!layout.legacyIndex || layout.movieLists.empty()) return std::nullopt;
  const uint64_t begin = layout.legacyIndex->begin;
  const uint64_t size = layout.legacyIndex->end - begin;
  // A last entry cut short is dropped: 100 bytes count as 96.
  const uint64_t end = begin + (size - size % kEntrySize);
  const std::size_t streamCount = indexes.size();

  // Offsets count from the 'movi' list type or, in some files, from the
  // start of the file: the first entry tells which.
  std::optional<uint64_t> base;
  std::vector<uint8_t> piece;
  for (uint64_t at = begin; at < end; at += piece.size()) {
    // A hole holds entries of id 0, which name no stream.
    const uint64_t data = std::min(file.NextData(at), end);
    // Rounds down to a whole entry, as data may begin inside one: data 40 bytes ahead moves `at`
    // by 32.
    at += (data - at) / kEntrySize * kEntrySize;
    if (at >= end) break;
    piece.resize(std::min(kPieceSize, end - at));
    if (!file.ReadAt(at, piece)) return std::nullopt;
    for (std::size_t within = 0; within < piece.size(); within += kEntrySize) {
      const uint8_t* entry = &piece[within];
      const uint32_t id = LoadLe32(entry);
      const auto stream = StreamOfChunk(id);
      if (!stream || *stream >= streamCount) continue;
      const uint64_t offset = LoadLe32(entry + 8);
      const uint32_t chunkSize = LoadLe32(entry + 12);
      if (!base) {
        const uint64_t movieBase = layout.movieLists.front().begin;
        // With the 'movi' type at 2000, an offset of 4 is tried at 2004 first, then at 4.
        if (ChunkIdAt(file, movieBase + offset, id)) {
          base = movieBase;
        } else if (ChunkIdAt(file, offset, id)) {
          base = 0;
        } else {
          return std::nullopt;
        }
      }
      // The 8 steps over the chunk's id and size, as entries point to the header.
      const uint64_t dataOffset = *base + offset + 8;
      // The first test keeps the subtraction in the second from wrapping below 0.
      if (dataOffset > file.Length() || chunkSize > file.Length() - dataOffset) {
        return std::nullopt;
      }
      indexes[*stream].push_back(
          {dataOffset, chunkSize, (LoadLe32(entry + 4) & AVIIF_KEYFRAME) != 0});
    }
  }
  // An index with no entry of any stream counts as missing.
  if (!base) return std::nullopt;
  return indexes;
}
