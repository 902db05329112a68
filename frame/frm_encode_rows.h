#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/picture_type.h"

// Row encoders behind EncodeFrmRow, same contract: `width` BGR pixels of
// `sourceRow` into `rowBuffer`, returning the bytes written.

// The reference: RgbToYuv for every pixel.
std::size_t EncodeFrmRowPlain(PictureType type, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer);
// The same from tabulated products; identical output.
std::size_t EncodeFrmRowTable(PictureType type, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer);
// The same with AVX2 vectors; only where CpuHasAvx2().
std::size_t EncodeFrmRowAvx2(PictureType type, const uint8_t* sourceRow, int32_t width,
                             uint8_t* rowBuffer);

// Big-endian 5-6-5 words placed as DecodeRgb565Row reads them: the first
// (blue) byte's top 5 bits in the high field, the third (red) byte's in the
// low one. No colour conversion: the plain and table paths share it, the
// AVX2 path has vectors beside it.
std::size_t EncodeRgb565Row(const uint8_t* bgr, std::size_t width, uint8_t* out);
