#pragma once

#include <cstdint>

#include "platform/avi/avi_file_services.h"

namespace torvex_test {

// The header of an uncompressed video stream of width x height at
// rateMilli / 1000 frames a second.
AVISTREAMINFOA VideoStreamInfo(int width, int height, uint32_t rateMilli);
// The format of its uncompressed frames of bitCount bits a pixel, rows padded
// to 4 bytes; bottom-up, or top-down for a negative height.
BITMAPINFOHEADER DibFormat(int width, int height, uint16_t bitCount);
// The format of its bottom-up 24-bit frames.
BITMAPINFOHEADER Format24(int width, int height);

}  // namespace torvex_test
