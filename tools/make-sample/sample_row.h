#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "frame/picture_type.h"

// How the sample maker writes pictures of one type.
struct SampleFormat {
  PictureType type;
  int16_t bitDepth;
  std::size_t rowBytes;
};
std::optional<SampleFormat> SampleFormatFor(PictureType type, int32_t width);

// Encodes one BGR row into the FRM row of `format`; returns the bytes written.
std::size_t EncodeSampleRow(const SampleFormat& format, const uint8_t* bgrRow, int32_t width,
                            uint8_t* out);
