/*
 * Fills the stream and bitmap headers for uncompressed 24-bit video; fields not set here stay
 * zero, dwLength among them.
 */
#include "convert/avi_output_format.h"

#include <cstring>

AVISTREAMINFOA AviOutputStream(uint32_t frameRateMilli, int32_t width, int32_t height) {
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
  // Rate over scale gives frames per second: 29970 over 1000 is 29.97.
  info.dwScale = 1000;
  info.dwRate = frameRateMilli;
  info.dwQuality = 0xFFFFFFFF;
  info.rcFrame = AviRect{0, 0, width, height};
  std::strncpy(info.szName, "Video #1", sizeof info.szName);
  return info;
}

BITMAPINFOHEADER AviOutputFormat(int32_t width, int32_t height, uint32_t imageSize) {
  BITMAPINFOHEADER format{};
  format.biSize = sizeof(BITMAPINFOHEADER);
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = imageSize;
  return format;
}
