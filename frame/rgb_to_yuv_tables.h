#pragma once

#include <array>
#include <cstdint>

#include "frame/frm_picture_encode.h"

// RgbToYuv from tabulated products: each entry is the product the reference
// rounds to double, and the sums run in the reference's order, so the
// results are identical.
struct RgbToYuvTables {
  std::array<double, 256> lumaR, lumaG, lumaB;
  std::array<double, 256> chromaUR, chromaUG, chromaUB;
  std::array<double, 256> chromaVR, chromaVG, chromaVB;

  uint8_t Luma(uint8_t red, uint8_t green, uint8_t blue) const {
    return static_cast<uint8_t>(static_cast<int32_t>((lumaG[green] + lumaR[red]) + lumaB[blue]));
  }

  Yuv Convert(uint8_t red, uint8_t green, uint8_t blue) const {
    const double u = ((chromaUR[red] - chromaUG[green]) + chromaUB[blue]) + 128.0;
    const double v = ((chromaVR[red] - chromaVG[green]) - chromaVB[blue]) + 128.0;
    return {Luma(red, green, blue), static_cast<uint8_t>(static_cast<int32_t>(u)),
            static_cast<uint8_t>(static_cast<int32_t>(v))};
  }
};

// Built once on first use.
const RgbToYuvTables& GetRgbToYuvTables();
