/*
 * Turns one row of BGR pixels into the bytes of a picture type. Both entry points run the same
 * EncodeRow and differ only in the conversion object they pass, so the choice of layout and shift
 * is made in one place. EncodeRow hands the row to a 4:2:2, raw luma or 5-6-5 encoder and passes
 * that encoder's byte count back to the caller.
 */
#include "frame/frm_encode_rows.h"

#include "frame/frm_picture_encode.h"
#include "frame/rgb_to_yuv_tables.h"
#include "frame/yuv422_row_encode.h"

namespace {

// Fills the templates' Conversion parameter just as RgbToYuvTableConversion does, so both must
// accept the same calls.
struct PlainConversion {
  Yuv Convert(uint8_t r, uint8_t g, uint8_t b) const { return RgbToYuv(r, g, b); }
  uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) const { return RgbToYuv(r, g, b).y; }
};

template <typename Conversion>
std::size_t EncodeRaw8(const uint8_t* bgr, std::size_t width, uint8_t* out,
                       const Conversion& conversion) {
  for (std::size_t x = 0; x < width; ++x) {
    // Pixels hold blue first while Luma takes red first, hence the indices 2, 1, 0.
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
    // Luma 200 with shift 2 gives 800, 0x0320, stored as 03 then 20; even 255 << 4 = 4080 fits the
    // two bytes.
    out[2 * x] = static_cast<uint8_t>(sample >> 8);
    out[2 * x + 1] = static_cast<uint8_t>(sample);
  }
  return 2 * width;
}

template <typename Conversion>
std::size_t EncodeRow(PictureType type, const uint8_t* bgr, int32_t width, uint8_t* out,
                      const Conversion& conversion) {
  // Tested before the cast, which would turn a negative width into a huge count.
  if (width <= 0) return 0;
  const auto w = static_cast<std::size_t>(width);
  switch (type) {
    case PictureType::kUyvy8:
    case PictureType::kUyvy16:
      return EncodeYuv422Pairs<kUyvyLayout>(bgr, w, out, conversion);
    case PictureType::kYuy2_8:
    case PictureType::kYuy2_16:
      return EncodeYuv422Pairs<kYuy2Layout>(bgr, w, out, conversion);
    case PictureType::kYvyu8:
      return EncodeYuv422Pairs<kYvyuLayout>(bgr, w, out, conversion);
    case PictureType::kVyuy8:
    case PictureType::kVyuy16:
      return EncodeYuv422Pairs<kVyuyLayout>(bgr, w, out, conversion);
    case PictureType::kRaw8:
      return EncodeRaw8(bgr, w, out, conversion);
    case PictureType::kRaw10:
      return EncodeRaw16(2, bgr, w, out, conversion);
    case PictureType::kRaw12:
      return EncodeRaw16(4, bgr, w, out, conversion);
    case PictureType::kRgb565:
      return EncodeRgb565Row(bgr, w, out);
  }
  // Reached only for a type value outside the cases; nothing has been written to out.
  return 0;
}

}  // namespace

std::size_t EncodeRgb565Row(const uint8_t* bgr, std::size_t width, uint8_t* out) {
  for (std::size_t x = 0; x < width; ++x) {
    const uint8_t* pixel = bgr + 3 * x;
    // Bytes 255, 128, 8 give 31 << 11 | 32 << 5 | 1 = 0xFC01, written as FC 01.
    const unsigned word = (pixel[0] >> 3) << 11 | (pixel[1] >> 2) << 5 | (pixel[2] >> 3);
    out[2 * x] = static_cast<uint8_t>(word >> 8);
    out[2 * x + 1] = static_cast<uint8_t>(word);
  }
  return 2 * width;
}

std::size_t EncodeFrmRowPlain(PictureType type, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer) {
  return EncodeRow(type, sourceRow, width, rowBuffer, PlainConversion{});
}

std::size_t EncodeFrmRowTable(PictureType type, const uint8_t* sourceRow, int32_t width,
                              uint8_t* rowBuffer) {
  return EncodeRow(type, sourceRow, width, rowBuffer, RgbToYuvTableConversion{GetRgbToYuvTables()});
}
