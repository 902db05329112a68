/*
 * Builds the indexes by walking the chunks of the movie lists in file order, which gives each
 * stream's chunks their positions.
 */
#include <vector>

#include "platform/avi/avi_index.h"
#include "platform/avi/riff_chunk_reader.h"
#include "platform/avi/riff_fourcc.h"

std::optional<std::vector<AviStreamIndex>> ScanMovieLists(const InputFile& file,
                                                          const AviFileLayout& layout,
                                                          std::vector<AviStreamIndex> indexes,
                                                          const StopCheck& stop) {
  for (const AviByteRange& list : layout.movieLists) {
    RiffChunkWalker chunks(file, list.begin + 4, list.end, stop);
    while (const auto chunk = chunks.Next()) {
      // 'rec ' groups are transparent: step into any list.
      if (chunk->id == kFourCcList && chunk->dataSize >= 4) {
        // The 4 steps over the list type to the first chunk inside.
        chunks.MoveTo(chunk->dataOffset + 4);
        continue;
      }
      const auto stream = StreamOfChunk(chunk->id);
      if (stream && *stream < indexes.size()) {
        // No key flag is read here, so keyFrame keeps its default, true.
        indexes[*stream].push_back({chunk->dataOffset, static_cast<uint32_t>(chunk->dataSize)});
      }
    }
    // Tells a stopped walk from a finished one; the partial indexes are dropped.
    if (chunks.Stopped()) return std::nullopt;
  }
  return indexes;
}
