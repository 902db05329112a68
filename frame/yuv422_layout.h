#pragma once

#include <cstddef>

// Byte positions of Y0, U, Y1 and V in a 4:2:2 group of four bytes.
struct Yuv422Layout {
  std::size_t y0;
  std::size_t u;
  std::size_t y1;
  std::size_t v;
};
inline constexpr Yuv422Layout kUyvyLayout{1, 0, 3, 2};
inline constexpr Yuv422Layout kYuy2Layout{0, 1, 2, 3};
inline constexpr Yuv422Layout kYvyuLayout{0, 3, 2, 1};
inline constexpr Yuv422Layout kVyuyLayout{1, 2, 3, 0};
