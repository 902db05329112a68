#include "tests/support/avi_stream_format.h"

#include <cstring>

#include "frame/bitmap24.h"

namespace torvex_test {

AVISTREAMINFOA VideoStreamInfo(int width, int height, uint32_t rateMilli) {
  AVISTREAMINFOA info;
  info.fccType = streamtypeVIDEO;
  info.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
  info.dwScale = 1000;
  info.dwRate = rateMilli;
  info.dwQuality = 0xFFFFFFFF;
  info.rcFrame = {0, 0, width, height};
  std::strcpy(info.szName, "Video #1");
  return info;
}

BITMAPINFOHEADER Format24(int width, int height) {
  BITMAPINFOHEADER format;
  format.biSize = 40;
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = static_cast<uint32_t>(Bitmap24Stride(width) * height);
  return format;
}

}  // namespace torvex_test
