#include "platform/avi/avi_header_list.h"

#include <algorithm>

#include "frame/byte_order.h"
#include "platform/avi/riff_chunk_reader.h"
#include "platform/avi/riff_fourcc.h"

namespace {

// Where the header of a chunk held in `contents` lies in the file.
uint64_t ChunkOffset(const MemoryChunk& chunk, std::span<const uint8_t> contents,
                     uint64_t contentsOffset) {
  return contentsOffset + static_cast<uint64_t>(chunk.data.data() - contents.data()) - 8;
}

AviReadFailure ShortChunk(uint64_t offset, uint32_t id, std::size_t least, std::size_t size) {
  return {AviReadFailure::Kind::kFormat, offset, "chunk " + FourCcText(id),
          "at least " + std::to_string(least) + " bytes", std::to_string(size) + " bytes"};
}

AviParsed<AviStreamDescription> ParseStreamList(std::span<const uint8_t> contents,
                                                uint64_t contentsOffset, std::size_t number) {
  AviStreamDescription stream;
  bool hasHeader = false;
  MemoryChunkReader chunks(contents);
  while (const auto chunk = chunks.Next()) {
    if (chunk->id == kFourCcStreamHeader) {
      const auto header = ParseStreamHeader(chunk->data);
      if (!header) {
        return ShortChunk(ChunkOffset(*chunk, contents, contentsOffset), chunk->id,
                          kShortStreamHeaderSize, chunk->data.size());
      }
      stream.header = *header;
      hasHeader = true;
    } else if (chunk->id == kFourCcStreamFormat) {
      stream.format.assign(chunk->data.begin(), chunk->data.end());
    } else if (chunk->id == kFourCcStreamName) {
      const auto end = std::find(chunk->data.begin(), chunk->data.end(), uint8_t{0});
      stream.name.assign(chunk->data.begin(), end);
    } else if (chunk->id == kFourCcSuperIndex) {
      stream.superIndex.assign(chunk->data.begin(), chunk->data.end());
    }
  }
  if (!hasHeader) {
    return AviReadFailure{AviReadFailure::Kind::kFormat, contentsOffset - 12,
                          "list 'strl' of stream " + std::to_string(number), "a chunk 'strh'",
                          "none"};
  }
  return stream;
}

}  // namespace

AviParsed<AviHeaderList> ParseHeaderList(std::span<const uint8_t> contents,
                                         uint64_t contentsOffset) {
  AviHeaderList list;
  bool hasMainHeader = false;
  MemoryChunkReader chunks(contents);
  while (const auto chunk = chunks.Next()) {
    if (chunk->id == kFourCcMainHeader) {
      const auto header = ParseMainHeader(chunk->data);
      if (!header) {
        return ShortChunk(ChunkOffset(*chunk, contents, contentsOffset), chunk->id,
                          kShortMainHeaderSize, chunk->data.size());
      }
      list.mainHeader = *header;
      hasMainHeader = true;
    } else if (chunk->id == kFourCcList && chunk->data.size() >= 4 &&
               LoadLe32(chunk->data.data()) == kFourCcStreamList &&
               list.streams.size() < kMaxAviStreams) {
      const uint64_t listOffset = ChunkOffset(*chunk, contents, contentsOffset);
      auto stream = ParseStreamList(chunk->data.subspan(4), listOffset + 12, list.streams.size());
      if (!stream) return stream.Failure();
      list.streams.push_back(std::move(*stream));
    }
  }
  if (!hasMainHeader) {
    return AviReadFailure{AviReadFailure::Kind::kFormat, contentsOffset - 12, "list 'hdrl'",
                          "a chunk 'avih'", "none"};
  }
  return list;
}
