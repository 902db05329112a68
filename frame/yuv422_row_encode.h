#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/frm_picture_encode.h"
#include "frame/rgb_to_yuv_tables.h"
#include "frame/yuv422_layout.h"

// The pair loop shared by the 4:2:2 row encoders (contract in
// frm_encode_rows.h). A vector encoder handles the leading pixels itself and
// passes the rest of the row here.

struct RgbToYuvTableConversion {
  const RgbToYuvTables& tables;
  Yuv Convert(uint8_t r, uint8_t g, uint8_t b) const { return tables.Convert(r, g, b); }
  uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) const { return tables.Luma(r, g, b); }
};

// Chroma from the first pixel of each pair; an odd row's last pair repeats
// its pixel.
template <Yuv422Layout L, typename Conversion>
std::size_t EncodeYuv422Pairs(const uint8_t* bgr, std::size_t width, uint8_t* out,
                              const Conversion& conversion) {
  for (std::size_t x = 0; x < width; x += 2) {
    const uint8_t* first = bgr + 3 * x;
    const uint8_t* second = x + 1 < width ? first + 3 : first;
    const Yuv yuv = conversion.Convert(first[2], first[1], first[0]);
    uint8_t* group = out + 2 * x;
    group[L.y0] = yuv.y;
    group[L.u] = yuv.u;
    group[L.y1] = conversion.Luma(second[2], second[1], second[0]);
    group[L.v] = yuv.v;
  }
  return 4 * ((width + 1) / 2);
}
