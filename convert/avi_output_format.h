#pragma once

#include <cstdint>

#include "platform/avi/avi_file_services.h"

// The stream description of every AVI file the FRM-to-AVI run writes: one
// uncompressed video stream at frameRateMilli / 1000 frames per second; the
// run sets dwLength for each file.
AVISTREAMINFOA AviOutputStream(uint32_t frameRateMilli, int32_t width, int32_t height);

// The 24-bit bottom-up bitmap format of those streams.
BITMAPINFOHEADER AviOutputFormat(int32_t width, int32_t height, uint32_t imageSize);
