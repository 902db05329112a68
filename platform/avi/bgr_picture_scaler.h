#pragma once

// Decoded pictures of any size and pixel format into bottom-up 24-bit DIB
// rows of the stream's size, through libswscale as the ffmpeg program's
// scale filter sets it up: the same flags, the colour matrix the picture
// names (BT.601 where it names none or one the scaler does not know) and
// its range where it gives one.

#include <cstdint>

#include "platform/avi/libav.h"

// The flags of the ffmpeg program's own default; its output with the same
// -sws_flags equals ours.
inline constexpr int kScalerFlags = SWS_BICUBIC;
inline constexpr char kScalerFlagsText[] = "bicubic";

class BgrPictureScaler {
 public:
  BgrPictureScaler(int32_t width, int32_t height) : width_(width), height_(height) {}
  // Fills `rows` (height rows of the DIB stride, bottom row first); false
  // when the scaler refuses the picture's format or size.
  bool Convert(const AVFrame& picture, uint8_t* rows);

 private:
  bool Prepare(const AVFrame& picture);

  int32_t width_;
  int32_t height_;
  ScalerPtr scaler_;
  PicturePtr picture_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int sourceFormat_ = AV_PIX_FMT_NONE;
  int colourSpace_ = -1;
  int range_ = -1;
};
