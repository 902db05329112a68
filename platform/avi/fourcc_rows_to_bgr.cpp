/*
 * Each function turns one row, or one pixel, into its output and keeps nothing between calls. The
 * two YUV row functions differ only in where a pixel's luma and chroma lie in its group; both hand
 * the bytes to LimitedYuvToBgr, which does the colour arithmetic. Grey needs only a shift, and a
 * mosaic keeps one sample a pixel. No length is checked: the caller provides whole groups, also
 * for a width that ends inside one.
 */
#include "platform/avi/fourcc_rows_to_bgr.h"

#include <algorithm>
#include <cmath>

#include "frame/byte_order.h"

namespace {

struct MatrixWeights {
  double red;   // Kr
  double blue;  // Kb
};

constexpr MatrixWeights WeightsOf(YuvMatrix matrix) {
  return matrix == YuvMatrix::kBt709 ? MatrixWeights{0.2126, 0.0722} : MatrixWeights{0.299, 0.114};
}

// The clamp is needed because Y outside 16 to 235 overshoots: Y 255 without colour comes to 278, Y
// 0 to -19.
uint8_t RoundToByte(double value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

void LimitedYuvToBgr(uint8_t y, uint8_t u, uint8_t v, YuvMatrix matrix, uint8_t* bgr) {
  const MatrixWeights k = WeightsOf(matrix);
  const double green = 1.0 - k.red - k.blue;
  const double luma = (y - 16) * 255.0 / 219.0;
  const double cb = (u - 128) * 255.0 / 224.0;
  const double cr = (v - 128) * 255.0 / 224.0;
  // Solves the luma and colour-difference equations for each primary. With BT.601, Y 81, U 90, V
  // 240 gives blue -0.97, green -0.48 and red 254.4, stored as 0, 0, 254.
  bgr[0] = RoundToByte(luma + 2.0 * (1.0 - k.blue) * cb);
  bgr[1] = RoundToByte(luma - 2.0 * k.blue * (1.0 - k.blue) / green * cb -
                       2.0 * k.red * (1.0 - k.red) / green * cr);
  bgr[2] = RoundToByte(luma + 2.0 * (1.0 - k.red) * cr);
}

void PackedYuv422RowToBgr(const uint8_t* row, int32_t width, const Yuv422Layout& layout,
                          YuvMatrix matrix, uint8_t* bgr) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* group = row + 4 * static_cast<std::size_t>(x / 2);
    const uint8_t luma = group[x % 2 == 0 ? layout.y0 : layout.y1];
    LimitedYuvToBgr(luma, group[layout.u], group[layout.v], matrix,
                    bgr + 3 * static_cast<std::size_t>(x));
  }
}

void Y41pRowToBgr(const uint8_t* row, int32_t width, YuvMatrix matrix, uint8_t* bgr) {
  // Pixel 13 is number 5 of the group at byte 12: luma from its byte 9, chroma from its bytes 4
  // and 6.
  static constexpr std::size_t kLuma[8] = {1, 3, 5, 7, 8, 9, 10, 11};
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* group = row + 12 * static_cast<std::size_t>(x / 8);
    const int pixel = x % 8;
    const std::size_t chroma = pixel < 4 ? 0 : 4;
    LimitedYuvToBgr(group[kLuma[pixel]], group[chroma], group[chroma + 2], matrix,
                    bgr + 3 * static_cast<std::size_t>(x));
  }
}

void Grey16RowToBgr(const uint8_t* row, int32_t width, unsigned shift, uint8_t* bgr) {
  for (int32_t x = 0; x < width; ++x) {
    const auto ux = static_cast<std::size_t>(x);
    const auto level = static_cast<uint8_t>(LoadLe16(row + 2 * ux) >> shift);
    bgr[3 * ux] = bgr[3 * ux + 1] = bgr[3 * ux + 2] = level;
  }
}

void MosaicRowToRaw(const uint8_t* row, int32_t width, unsigned bits, bool packed, uint8_t* raw) {
  const auto w = static_cast<std::size_t>(width);
  if (bits == 8) {
    std::copy_n(row, w, raw);
    return;
  }
  for (std::size_t x = 0; x < w; ++x) {
    unsigned sample = 0;
    if (packed && bits == 10) {
      const uint8_t* group = row + 5 * (x / 4);
      // The shifts bind before the masks, and the masks before the or. High byte 0x80 with low
      // bits 3 gives 0x203.
      sample = static_cast<unsigned>(group[x % 4]) << 2 | (group[4] >> (2 * (x % 4)) & 3);
    } else if (packed) {
      const uint8_t* group = row + 3 * (x / 2);
      sample = static_cast<unsigned>(group[x % 2]) << 4 | (group[2] >> (4 * (x % 2)) & 0xF);
    } else if (bits == 16) {
      sample = LoadLe16(row + 2 * x) >> 4u;
    } else {
      // The mask drops stray bits above the sample's depth, 0x3FF for 10 bits.
      sample = LoadLe16(row + 2 * x) & ((1u << bits) - 1);
    }
    raw[2 * x] = static_cast<uint8_t>(sample >> 8);
    raw[2 * x + 1] = static_cast<uint8_t>(sample);
  }
}
