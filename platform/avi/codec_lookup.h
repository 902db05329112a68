#pragma once

// Which libavcodec decoder takes a video stream: its format's compression
// code, else its header's handler code, looked up as ffmpeg's AVI reader
// looks them up: libavformat's RIFF tag table, its QuickTime one, then the
// codes the reader knows beyond both (HEVC, H265). Each table matches a
// code exactly first, then with its letters folded to upper case.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/avi/avi_header_list.h"
#include "platform/avi/libav.h"

struct VideoCodec {
  AVCodecID id = AV_CODEC_ID_NONE;
  uint32_t fourCc = 0;  // the code that named it
};

std::optional<VideoCodec> FindVideoCodec(uint32_t compression, uint32_t handler);

// The codec of any stream: a video stream's as FindVideoCodec finds it
// (none for an uncompressed bitmap), an audio stream's from its
// WAVEFORMATEX tag by libavformat's RIFF audio table, PCM and IEEE float by
// their sample size as ffmpeg's WAV reading takes them.
AVCodecID StreamCodecId(const AviStreamDescription& stream);

// The known codes nearest to one no decoder takes: those equal to it but
// for case or trailing blanks (' ' or 0), then those one character apart,
// each once, in table order; the codes we read ourselves among them.
std::vector<uint32_t> NearestKnownCodes(uint32_t code);
