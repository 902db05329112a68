#include "frame/frm_encode_rows.h"

#include "frame/frm_picture_encode.h"
#include "frame/rgb_to_yuv_tables.h"
#include "frame/yuv422_layout.h"

namespace {

struct PlainConversion {
  Yuv Convert(uint8_t r, uint8_t g, uint8_t b) const { return RgbToYuv(r, g, b); }
  uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) const { return RgbToYuv(r, g, b).y; }
};

struct TableConversion {
  const RgbToYuvTables& tables;
  Yuv Convert(uint8_t r, uint8_t g, uint8_t b) const { return tables.Convert(r, g, b); }
  uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) const { return tables.Luma(r, g, b); }
};

// Chroma from the first pixel of each pair; an odd row's last pair repeats
// its pixel.
template <Yuv422Layout L, typename Conversion>
std::size_t EncodePairs(const uint8_t* bgr, std::size_t width, uint8_t* out,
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

template <typename Conversion>
std::size_t EncodeRaw8(const uint8_t* bgr, std::size_t width, uint8_t* out,
                       const Conversion& conversion) {
  for (std::size_t x = 0; x < width; ++x) {
    out[x] = conversion.Luma(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
  }
  return width;
}

// Big-endian samples of luma << shift.
template <typename Conversion>
std::size_t EncodeRaw16(unsigned shift, const uint8_t* bgr, std::size_t width, uint8_t* out,
                        const Conversion& conversion) {
  for (std::size_t x = 0; x < width; ++x) {
    const unsigned sample =
        static_cast<unsigned>(conversion.Luma(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x])) << shift;
    out[2 * x] = static_cast<uint8_t>(sample >> 8);
    out[2 * x + 1] = static_cast<uint8_t>(sample);
  }
  return 2 * width;
}

template <typename Conversion>
std::size_t EncodeRow(int32_t selection, const uint8_t* bgr, int32_t width, uint8_t* out,
                      const Conversion& conversion) {
  if (width <= 0) return 0;
  const auto w = static_cast<std::size_t>(width);
  switch (selection) {
    case 0:
      return EncodePairs<kUyvyLayout>(bgr, w, out, conversion);
    case 1:
      return EncodePairs<kYuy2Layout>(bgr, w, out, conversion);
    case 2:
      return EncodeRaw8(bgr, w, out, conversion);
    case 3:
      return EncodeRaw16(2, bgr, w, out, conversion);
    case 4:
      return EncodeRaw16(4, bgr, w, out, conversion);
    case 5:
      return EncodePairs<kVyuyLayout>(bgr, w, out, conversion);
    case 6:
      return EncodePairs<kYvyuLayout>(bgr, w, out, conversion);
    default:
      return 0;
  }
}

}  // namespace

std::size_t EncodeFrmRowPlain(int32_t pictureSelection, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer) {
  return EncodeRow(pictureSelection, sourceRow, width, rowBuffer, PlainConversion{});
}

std::size_t EncodeFrmRowTable(int32_t pictureSelection, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer) {
  return EncodeRow(pictureSelection, sourceRow, width, rowBuffer,
                   TableConversion{GetRgbToYuvTables()});
}
