#pragma once

#include <array>
#include <cstdint>

// Clamps a colour value to [0, 255] and truncates it toward zero.
inline uint8_t ClampToByte(double value) {
  if (value > 255.0) value = 255.0;
  if (value < 0.0) value = 0.0;
  return static_cast<uint8_t>(value);
}

// Full-range BT.601 YUV to one BGR pixel in double precision; the reference.
inline void YuvToBgrPlain(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) {
  const int cu = u - 128;
  const int cv = v - 128;
  const double luma = y;
  const double red = luma + 1.402 * cv;
  const double green = (luma - 0.344 * cu) - 0.714 * cv;
  const double blue = luma + 1.772 * cu;
  bgr[0] = ClampToByte(blue);
  bgr[1] = ClampToByte(green);
  bgr[2] = ClampToByte(red);
}

// The same conversion from tables: red and blue depend on two bytes each and
// are tabulated whole; green keeps the reference's subtractions on tabulated
// products, which are the very doubles the reference computes.
struct YuvToBgrTables {
  std::array<uint8_t, 256 * 256> red;   // [y << 8 | v]
  std::array<uint8_t, 256 * 256> blue;  // [y << 8 | u]
  std::array<double, 256> greenU;       // 0.344 * (u - 128)
  std::array<double, 256> greenV;       // 0.714 * (v - 128)

  void Convert(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) const {
    bgr[0] = blue[static_cast<unsigned>(y) << 8 | u];
    bgr[1] = ClampToByte((static_cast<double>(y) - greenU[u]) - greenV[v]);
    bgr[2] = red[static_cast<unsigned>(y) << 8 | v];
  }
};

// Built once on first use.
const YuvToBgrTables& GetYuvToBgrTables();
