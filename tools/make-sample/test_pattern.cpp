/*
 * Computes each pixel from its position and the frame number alone, so rows can be filled in any
 * order.
 */
#include "tools/make-sample/test_pattern.h"

#include <array>
#include <cstddef>

namespace {

struct Bgr {
  uint8_t blue, green, red;
};

// 75% bars: white, yellow, cyan, green, magenta, red, blue.
constexpr std::array<Bgr, 7> kBars = {{
    {191, 191, 191},
    {0, 191, 191},
    {191, 191, 0},
    {0, 191, 0},
    {191, 0, 191},
    {0, 0, 191},
    {191, 0, 0},
}};

}  // namespace

void FillTestPatternRow(std::span<uint8_t> bgrRow, int32_t width, int32_t height, int32_t row,
                        int32_t frame) {
  // Whole-number form of row < 2/3 height: with height 10, row 6 is still bars (18 < 20) and row 7
  // is ramp (21).
  const bool bars = static_cast<int64_t>(row) * 3 < static_cast<int64_t>(height) * 2;
  for (int32_t x = 0; x < width; ++x) {
    Bgr pixel;
    if (bars) {
      pixel = kBars[static_cast<std::size_t>(static_cast<int64_t>(x) * 7 / width)];
    } else {
      // The mask wraps the ramp: at width 256, x 255 in frame 1 gives 259, stored as 3.
      const auto level = static_cast<uint8_t>(
          (static_cast<int64_t>(x) * 256 / width + static_cast<int64_t>(frame) * 4) & 0xFF);
      pixel = {level, level, level};
    }
    const auto at = static_cast<std::size_t>(x) * 3;
    bgrRow[at] = pixel.blue;
    bgrRow[at + 1] = pixel.green;
    bgrRow[at + 2] = pixel.red;
  }
}
