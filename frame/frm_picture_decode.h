#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/bitmap24.h"

// Whether `pictureType` (compared unsigned) has a decoding: codes 0..10.
bool HasFrmDecoding(int32_t pictureType);

// Source bytes one row of `width` pixels occupies; 0 without a decoding.
std::size_t FrmSourceRowBytes(int32_t pictureType, int32_t width);

// Decodes one FRM picture of the given type and size into `output`.
// Frame row r goes to output row r, or height-1-r of the output with the
// flip. Pixels of the frame outside the output are dropped; output pixels
// the frame does not cover, or whose source bytes are missing from
// `picture`, become black. Padding bytes past 3 x width are never written.
// A type without a decoding, or an output without pixels, leaves the output
// unchanged (no flip) and gives false.
bool DecodeFrmPicture(int32_t pictureType, int32_t width, int32_t height,
                      std::span<const uint8_t> picture, const Bitmap24View& output,
                      bool flipVertical);
