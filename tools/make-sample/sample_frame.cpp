/*
 * Paints one frame of the test pattern into the caller's bitmap row by row, then encodes the
 * result, so each call overwrites the pixels in `pattern`.
 */
#include "tools/make-sample/sample_frame.h"

#include "frame/frm_picture_encode.h"
#include "tools/make-sample/test_pattern.h"

void EncodeSampleFrame(PictureType type, const Bitmap24View& pattern, int32_t frame,
                       std::span<uint8_t> data) {
  const auto rowLength = 3 * static_cast<std::size_t>(pattern.width);
  for (int32_t row = 0; row < pattern.height; ++row) {
    // The span covers the row's pixels only; padding up to `stride` keeps its old bytes.
    FillTestPatternRow({pattern.pixels + static_cast<std::size_t>(row) * pattern.stride, rowLength},
                       pattern.width, pattern.height, row, frame);
  }
  const ConstBitmap24View picture{pattern.pixels, pattern.width, pattern.height, pattern.stride};
  EncodeFrmRows(type, picture, false, 0, static_cast<std::size_t>(pattern.height), data);
}
