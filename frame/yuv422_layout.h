#pragma once

#include <cstddef>
#include <optional>

#include "frame/picture_type.h"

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

// The layout of a packed 4:2:2 type (the 16-bit types hold their 8-bit
// forms' bytes); none for the other types and undefined codes.
inline std::optional<Yuv422Layout> Yuv422LayoutOf(PictureType type) {
  switch (type) {
    case PictureType::kUyvy8:
    case PictureType::kUyvy16:
      return kUyvyLayout;
    case PictureType::kYuy2_8:
    case PictureType::kYuy2_16:
      return kYuy2Layout;
    case PictureType::kYvyu8:
      return kYvyuLayout;
    case PictureType::kVyuy8:
    case PictureType::kVyuy16:
      return kVyuyLayout;
    default:
      return std::nullopt;
  }
}
