/*
 * Gives decoder tests a pixel buffer with a view onto it, filled with one grey level and with a
 * marker in the bytes after each row. The code under test writes through view, and the test then
 * reads pixels with At and asks PaddingIntact about overruns.
 */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frame/bitmap24.h"

using Bgr = std::array<uint8_t, 3>;

// A 24-bit output picture whose row padding holds a marker, so writes past
// 3 x width show.
struct OutputPicture {
  static constexpr uint8_t kPadding = 0xA5;

  OutputPicture(int32_t width, int32_t height, uint8_t pixelValue = 0x77)
      : view{nullptr, width, height, Bitmap24Stride(width)},
        bytes(view.stride * static_cast<std::size_t>(height), kPadding) {
    view.pixels = bytes.data();
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t x = 0; x < width; ++x) Set(x, r, {pixelValue, pixelValue, pixelValue});
    }
  }

  Bgr At(int32_t x, int32_t r) const {
    const uint8_t* p = bytes.data() + static_cast<std::size_t>(r) * view.stride + 3 * x;
    return {p[0], p[1], p[2]};
  }

  void Set(int32_t x, int32_t r, Bgr value) {
    uint8_t* p = bytes.data() + static_cast<std::size_t>(r) * view.stride + 3 * x;
    p[0] = value[0];
    p[1] = value[1];
    p[2] = value[2];
  }

  // Also true when 3 x width fills the stride, as there is then no padding to look at.
  bool PaddingIntact() const {
    for (int32_t r = 0; r < view.height; ++r) {
      for (std::size_t i = 3 * static_cast<std::size_t>(view.width); i < view.stride; ++i) {
        if (bytes[static_cast<std::size_t>(r) * view.stride + i] != kPadding) return false;
      }
    }
    return true;
  }

  // Must stay declared before bytes, whose initializer reads view.stride.
  Bitmap24View view;
  std::vector<uint8_t> bytes;
};
