#include "platform/avi/avi_file_layout.h"

#include "platform/avi/riff_chunk_reader.h"
#include "platform/avi/riff_fourcc.h"

namespace {

// The end of a list whose size may be unknown.
uint64_t ListEnd(const RiffChunk& chunk) {
  if (chunk.declaredSize == 0 || chunk.truncated) return chunk.parentEnd;
  return chunk.DataEnd();
}

// Reads the chunks of one RIFF part; false when its header list is broken.
bool ReadPart(const InputFile& file, uint64_t begin, uint64_t end, bool firstPart,
              AviFileLayout& layout) {
  uint64_t offset = begin;
  while (const auto chunk = ReadChunkAt(file, offset, end)) {
    offset = chunk->NextOffset();
    if (chunk->id == kFourCcList) {
      const auto listType = ReadFourCcAt(file, chunk->dataOffset, ListEnd(*chunk));
      if (!listType) continue;
      if (*listType == kFourCcHeaderList && firstPart && layout.headerList.empty()) {
        if (chunk->truncated || chunk->dataSize < 4) return false;
        layout.headerList.resize(chunk->dataSize - 4);
        if (!file.ReadAt(chunk->dataOffset + 4, layout.headerList)) return false;
      } else if (*listType == kFourCcMovieList) {
        const uint64_t listEnd = ListEnd(*chunk);
        layout.movieLists.push_back({chunk->dataOffset, listEnd});
        if (listEnd != chunk->DataEnd()) offset = listEnd;
      }
    } else if (chunk->id == kFourCcLegacyIndex && firstPart && !layout.legacyIndex) {
      layout.legacyIndex = AviByteRange{chunk->dataOffset, chunk->DataEnd()};
    }
  }
  return true;
}

}  // namespace

std::optional<AviFileLayout> ReadFileLayout(const InputFile& file) {
  AviFileLayout layout;
  uint64_t offset = 0;
  bool firstPart = true;
  while (const auto riff = ReadChunkAt(file, offset, file.Length())) {
    if (riff->id != kFourCcRiff) break;
    const auto formType = ReadFourCcAt(file, riff->dataOffset, ListEnd(*riff));
    if (!formType || *formType != (firstPart ? kFourCcAvi : kFourCcAviExtension)) break;
    const uint64_t partEnd = ListEnd(*riff);
    if (!ReadPart(file, riff->dataOffset + 4, partEnd, firstPart, layout)) return std::nullopt;
    if (firstPart && layout.headerList.empty()) return std::nullopt;
    firstPart = false;
    offset = partEnd == riff->DataEnd() ? riff->NextOffset() : partEnd;
  }
  if (firstPart) return std::nullopt;
  return layout;
}
