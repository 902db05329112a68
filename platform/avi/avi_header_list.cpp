#include "platform/avi/avi_header_list.h"

#include <algorithm>

#include "platform/avi/byte_order.h"
#include "platform/avi/riff_chunk_reader.h"
#include "platform/avi/riff_fourcc.h"

namespace {

std::optional<AviStreamDescription> ParseStreamList(std::span<const uint8_t> contents) {
  AviStreamDescription stream;
  bool hasHeader = false;
  MemoryChunkReader chunks(contents);
  while (const auto chunk = chunks.Next()) {
    if (chunk->id == kFourCcStreamHeader) {
      const auto header = ParseStreamHeader(chunk->data);
      if (!header) return std::nullopt;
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
  if (!hasHeader) return std::nullopt;
  return stream;
}

}  // namespace

std::optional<AviHeaderList> ParseHeaderList(std::span<const uint8_t> contents) {
  AviHeaderList list;
  bool hasMainHeader = false;
  MemoryChunkReader chunks(contents);
  while (const auto chunk = chunks.Next()) {
    if (chunk->id == kFourCcMainHeader) {
      const auto header = ParseMainHeader(chunk->data);
      if (!header) return std::nullopt;
      list.mainHeader = *header;
      hasMainHeader = true;
    } else if (chunk->id == kFourCcList && chunk->data.size() >= 4 &&
               LoadLe32(chunk->data.data()) == kFourCcStreamList &&
               list.streams.size() < kMaxAviStreams) {
      auto stream = ParseStreamList(chunk->data.subspan(4));
      if (!stream) return std::nullopt;
      list.streams.push_back(std::move(*stream));
    }
  }
  if (!hasMainHeader) return std::nullopt;
  return list;
}
