#include "frame/yuv_to_bgr.h"

namespace {

YuvToBgrTables BuildTables() {
  YuvToBgrTables tables;
  for (int y = 0; y < 256; ++y) {
    const double luma = y;
    for (int c = 0; c < 256; ++c) {
      const int centred = c - 128;
      tables.red[static_cast<unsigned>(y) << 8 | c] = ClampToByte(luma + 1.402 * centred);
      tables.blue[static_cast<unsigned>(y) << 8 | c] = ClampToByte(luma + 1.772 * centred);
    }
  }
  for (int c = 0; c < 256; ++c) {
    const int centred = c - 128;
    tables.greenU[c] = 0.344 * centred;
    tables.greenV[c] = 0.714 * centred;
  }
  return tables;
}

}  // namespace

const YuvToBgrTables& GetYuvToBgrTables() {
  static const YuvToBgrTables tables = BuildTables();
  return tables;
}
