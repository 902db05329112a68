/*
 * Walks the RIFF parts of an AVI file and records the ranges of its header list, movie lists,
 * legacy index and trailing chunks. ReadFileLayout steps from part to part and ReadPart sorts the
 * chunks inside one, adding to a layout that the parts share. Only the first part must be well
 * formed; a later one that does not fit ends the walk without a failure.
 */
#include "platform/avi/avi_file_layout.h"

#include "platform/avi/riff_fourcc.h"

namespace {

// The end of a list whose size may be unknown.
uint64_t ListEnd(const RiffChunk& chunk) {
  if (chunk.declaredSize == 0 || chunk.truncated) return chunk.parentEnd;
  return chunk.DataEnd();
}

AviReadFailure FormatFailure(uint64_t offset, std::string subject, std::string expected,
                             std::string found) {
  return {AviReadFailure::Kind::kFormat, offset, std::move(subject), std::move(expected),
          std::move(found)};
}

// Reads the chunks of one RIFF part; the failure when its header list is
// broken.
std::optional<AviReadFailure> ReadPart(const InputFile& file, uint64_t begin, uint64_t end,
                                       bool firstPart, AviFileLayout& layout) {
  RiffChunkWalker chunks(file, begin, end);
  while (const auto chunk = chunks.Next()) {
    if (chunk->id == kFourCcList) {
      const auto listType = ReadFourCcAt(file, chunk->dataOffset, ListEnd(*chunk));
      if (!listType) continue;
      // An empty range means not found yet, so an 'hdrl' holding just its type leaves a later one
      // free to be taken.
      const bool headerListFound = layout.headerList.end > layout.headerList.begin;
      if (*listType == kFourCcHeaderList && firstPart && !headerListFound) {
        if (chunk->truncated) {
          return FormatFailure(chunk->HeaderOffset(), "list 'hdrl'",
                               std::to_string(chunk->declaredSize) + " bytes",
                               std::to_string(chunk->dataSize) + " before the end of its part");
        }
        // The list type takes the first 4 bytes; with a size of 2 the range would begin behind its
        // own end.
        if (chunk->dataSize < 4) {
          return FormatFailure(chunk->HeaderOffset(), "list 'hdrl'", "a size of at least 4",
                               "a size of " + std::to_string(chunk->dataSize));
        }
        layout.headerList = {chunk->dataOffset + 4, chunk->DataEnd()};
      } else if (*listType == kFourCcMovieList) {
        const uint64_t listEnd = ListEnd(*chunk);
        layout.movieLists.push_back({chunk->dataOffset, listEnd});
        // The walker would go on behind the declared size, which for a size of 0 lies inside the
        // list, and would take frame chunks for chunks of the part.
        if (listEnd != chunk->DataEnd()) chunks.MoveTo(listEnd);
      }
    } else if (chunk->id == kFourCcLegacyIndex && firstPart && !layout.legacyIndex) {
      layout.legacyIndex = AviByteRange{chunk->dataOffset, chunk->DataEnd()};
    } else if (chunk->id != kFourCcLegacyIndex && !layout.movieLists.empty()) {
      // The lists of earlier parts count too, so in a later part even a chunk ahead of its own
      // 'movi' is recorded.
      layout.afterMovie.push_back({chunk->id, {chunk->dataOffset, chunk->DataEnd()}});
    }
  }
  return std::nullopt;
}

}  // namespace

AviParsed<AviFileLayout> ReadFileLayout(const InputFile& file) {
  AviFileLayout layout;
  uint64_t offset = 0;
  bool firstPart = true;
  while (const auto riff = ReadChunkAt(file, offset, file.Length())) {
    const uint32_t expectedForm = firstPart ? kFourCcAvi : kFourCcAviExtension;
    if (riff->id != kFourCcRiff) {
      if (!firstPart) break;
      return FormatFailure(offset, "the file", "'RIFF'", FourCcText(riff->id));
    }
    const auto formType = ReadFourCcAt(file, riff->dataOffset, ListEnd(*riff));
    if (!formType || *formType != expectedForm) {
      if (!firstPart) break;
      return FormatFailure(riff->dataOffset, "chunk 'RIFF'", "form type 'AVI '",
                           formType ? FourCcText(*formType) : "the end of the file");
    }
    const uint64_t partEnd = ListEnd(*riff);
    if (auto failure = ReadPart(file, riff->dataOffset + 4, partEnd, firstPart, layout)) {
      return std::move(*failure);
    }
    if (firstPart && layout.headerList.end == layout.headerList.begin) {
      return FormatFailure(offset, "chunk 'RIFF'", "a list 'hdrl' with chunks",
                           "none before the end of the part at " + std::to_string(partEnd));
    }
    firstPart = false;
    // When the declared size was not usable, the search goes on from the end the part was given
    // instead.
    offset = partEnd == riff->DataEnd() ? riff->NextOffset() : partEnd;
  }
  // Still set only when not even one chunk header could be read.
  if (firstPart) {
    return FormatFailure(0, "the file", "a RIFF header of 12 bytes",
                         std::to_string(file.Length()) + " bytes");
  }
  return layout;
}
