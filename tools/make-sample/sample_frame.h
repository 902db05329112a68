#pragma once

#include <cstdint>
#include <span>

#include "frame/bitmap24.h"
#include "frame/picture_type.h"

// Draws frame `frame` of the test pattern into `pattern`, top line first,
// and encodes it in `type` into the rows at the start of `data`; the fill
// behind them is left as it is.
void EncodeSampleFrame(PictureType type, const Bitmap24View& pattern, int32_t frame,
                       std::span<uint8_t> data);
