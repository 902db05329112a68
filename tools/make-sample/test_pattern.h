#pragma once

#include <cstdint>
#include <span>

// Fills one BGR row of the sample picture: colour bars over the top two
// thirds, a grey ramp below that moves to the right by 4 pixels a frame.
void FillTestPatternRow(std::span<uint8_t> bgrRow, int32_t width, int32_t height, int32_t row,
                        int32_t frame);
