/*
 * Converts RGB to YUV in double precision, directly in RgbToYuv and through tables of per-channel
 * products. BuildTables uses the same factors as RgbToYuv, so a change to one must be made in the
 * other.
 */
#include "frame/frm_picture_encode.h"
#include "frame/rgb_to_yuv_tables.h"

namespace {

// Truncation toward zero, then the low 8 bits.
uint8_t TruncatedLowByte(double value) { return static_cast<uint8_t>(static_cast<int32_t>(value)); }

RgbToYuvTables BuildTables() {
  RgbToYuvTables tables;
  for (int i = 0; i < 256; ++i) {
    const double c = i;
    tables.lumaR[i] = c * 0.299;
    tables.lumaG[i] = c * 0.587;
    tables.lumaB[i] = c * 0.114;
    tables.chromaUR[i] = c * -0.169;
    // Stored positive because the tables' Convert subtracts it, as RgbToYuv does.
    tables.chromaUG[i] = c * 0.331;
    tables.chromaUB[i] = c * 0.5;
    tables.chromaVR[i] = c * 0.5;
    tables.chromaVG[i] = c * 0.419;
    tables.chromaVB[i] = c * 0.081;
  }
  return tables;
}

}  // namespace

Yuv RgbToYuv(uint8_t red, uint8_t green, uint8_t blue) {
  const double r = red;
  const double g = green;
  const double b = blue;
  // Floating-point sums depend on their order; the tables' Luma also adds green and red first,
  // then blue.
  const double y = ((g * 0.587) + (r * 0.299)) + (b * 0.114);
  const double u = (((r * -0.169) - (g * 0.331)) + (b * 0.5)) + 128.0;
  const double v = (((r * 0.5) - (g * 0.419)) - (b * 0.081)) + 128.0;
  return {TruncatedLowByte(y), TruncatedLowByte(u), TruncatedLowByte(v)};
}

const RgbToYuvTables& GetRgbToYuvTables() {
  static const RgbToYuvTables tables = BuildTables();
  return tables;
}
