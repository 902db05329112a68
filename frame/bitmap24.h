#pragma once

#include <cstddef>
#include <cstdint>

// Row stride of a 24-bit DIB: 3 x width rounded up to a multiple of 4.
constexpr std::size_t Bitmap24Stride(int32_t width) {
  return width <= 0 ? 0 : (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
}

// A 24-bit bottom-up DIB pixel array: row r at r * stride, pixel x at 3x
// holding blue, green, red.
struct Bitmap24View {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  std::size_t stride = 0;
};

// The same, read only.
struct ConstBitmap24View {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  std::size_t stride = 0;
};
