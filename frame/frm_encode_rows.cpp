#include "frame/frm_encode_rows.h"

#include "frame/frm_picture_encode.h"
#include "frame/rgb_to_yuv_tables.h"
#include "frame/yuv422_row_encode.h"

namespace {

struct PlainConversion {
  Yuv Convert(uint8_t r, uint8_t g, uint8_t b) const { return RgbToYuv(r, g, b); }
  uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) const { return RgbToYuv(r, g, b).y; }
};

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
      return EncodeYuv422Pairs<kUyvyLayout>(bgr, w, out, conversion);
    case 1:
      return EncodeYuv422Pairs<kYuy2Layout>(bgr, w, out, conversion);
    case 2:
      return EncodeRaw8(bgr, w, out, conversion);
    case 3:
      return EncodeRaw16(2, bgr, w, out, conversion);
    case 4:
      return EncodeRaw16(4, bgr, w, out, conversion);
    case 5:
      return EncodeYuv422Pairs<kVyuyLayout>(bgr, w, out, conversion);
    case 6:
      return EncodeYuv422Pairs<kYvyuLayout>(bgr, w, out, conversion);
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
                   RgbToYuvTableConversion{GetRgbToYuvTables()});
}
