#include "platform/avi/avi_index.h"

#include "platform/avi/riff_fourcc.h"

std::optional<std::size_t> StreamOfChunk(uint32_t chunkId) {
  const char tens = static_cast<char>(chunkId & 0xFF);
  const char units = static_cast<char>((chunkId >> 8) & 0xFF);
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
  // Palette changes carry no frame.
  if ((chunkId >> 16) == (MakeFourCc(0, 0, 'p', 'c') >> 16)) return std::nullopt;
  return static_cast<std::size_t>((tens - '0') * 10 + (units - '0'));
}

void RepeatDroppedFrames(AviStreamIndex& index) {
  for (std::size_t i = 1; i < index.size(); ++i) {
    if (index[i].size == 0) {
      index[i].offset = index[i - 1].offset;
      index[i].size = index[i - 1].size;
    }
  }
}
