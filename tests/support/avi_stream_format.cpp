/*
 * Fills in the stream header and DIB format that describe uncompressed test video. The format's
 * image size follows from its padded row length.
 */
#include "tests/support/avi_stream_format.h"

#include <cstdlib>
#include <cstring>

namespace torvex_test {

AVISTREAMINFOA VideoStreamInfo(int width, int height, uint32_t rateMilli) {
  AVISTREAMINFOA info;
  info.fccType = streamtypeVIDEO;
  info.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
  info.dwScale = 1000;
  // Rate over scale gives frames a second: 25000 / 1000 is 25.
  info.dwRate = rateMilli;
  info.dwQuality = 0xFFFFFFFF;
  info.rcFrame = {0, 0, width, height};
  std::strcpy(info.szName, "Video #1");
  return info;
}

BITMAPINFOHEADER DibFormat(int width, int height, uint16_t bitCount) {
  // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, hence 3 words or 12
  // bytes.
  const int stride = (width * bitCount + 31) / 32 * 4;
  BITMAPINFOHEADER format;
  format.biSize = sizeof(format);
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = bitCount;
  format.biCompression = BI_RGB;
  // A top-down height is negative, but the size must not be.
  format.biSizeImage = static_cast<uint32_t>(stride * std::abs(height));
  return format;
}

BITMAPINFOHEADER Format24(int width, int height) { return DibFormat(width, height, 24); }

}  // namespace torvex_test
