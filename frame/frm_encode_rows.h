#pragma once

#include <cstddef>
#include <cstdint>

// Row encoders behind EncodeFrmRow, same contract: `width` BGR pixels of
// `sourceRow` into `rowBuffer`, returning the bytes written.

// The reference: RgbToYuv for every pixel.
std::size_t EncodeFrmRowPlain(int32_t pictureSelection, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer);
// The same from tabulated products; identical output.
std::size_t EncodeFrmRowTable(int32_t pictureSelection, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer);
// The same with AVX2 vectors; only where CpuHasAvx2().
std::size_t EncodeFrmRowAvx2(int32_t pictureSelection, const uint8_t* sourceRow, int32_t width,
                             uint8_t* rowBuffer);
