#include <vector>

#include "platform/avi/avi_index.h"
#include "platform/avi/riff_chunk_reader.h"
#include "platform/avi/riff_fourcc.h"

std::vector<AviStreamIndex> ScanMovieLists(const InputFile& file, const AviFileLayout& layout,
                                           std::size_t streamCount) {
  std::vector<AviStreamIndex> indexes(streamCount);
  for (const AviByteRange& list : layout.movieLists) {
    uint64_t offset = list.begin + 4;
    while (const auto chunk = ReadChunkAt(file, offset, list.end)) {
      // 'rec ' groups are transparent: step into any list.
      if (chunk->id == kFourCcList && chunk->dataSize >= 4) {
        offset = chunk->dataOffset + 4;
        continue;
      }
      offset = chunk->NextOffset();
      const auto stream = StreamOfChunk(chunk->id);
      if (stream && *stream < streamCount) {
        indexes[*stream].push_back({chunk->dataOffset, static_cast<uint32_t>(chunk->dataSize)});
      }
    }
  }
  return indexes;
}
