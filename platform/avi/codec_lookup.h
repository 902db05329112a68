#pragma once

// Which libavcodec decoder takes a video stream: its format's compression
// code, else its header's handler code, looked up in libavformat's RIFF tag
// table and then in its QuickTime one.

#include <cstdint>
#include <optional>

#include "platform/avi/libav.h"

struct VideoCodec {
  AVCodecID id = AV_CODEC_ID_NONE;
  uint32_t fourCc = 0;  // the code that named it
};

std::optional<VideoCodec> FindVideoCodec(uint32_t compression, uint32_t handler);
