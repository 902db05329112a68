#include "tools/make-sample/sample_row.h"

#include "frame/frm_picture_encode.h"

namespace {

// List position whose encoding produces the layout of `type`; the 16-bit
// YUV types are stored exactly as their 8-bit counterparts.
std::optional<int32_t> EncoderSelection(PictureType type) {
  switch (type) {
    case PictureType::kUyvy8:
    case PictureType::kUyvy16:
      return 0;
    case PictureType::kYuy2_8:
    case PictureType::kYuy2_16:
      return 1;
    case PictureType::kRaw8:
      return 2;
    case PictureType::kRaw10:
      return 3;
    case PictureType::kRaw12:
      return 4;
    case PictureType::kVyuy8:
    case PictureType::kVyuy16:
      return 5;
    case PictureType::kYvyu8:
      return 6;
    case PictureType::kRgb565:
      break;
  }
  return std::nullopt;
}

int16_t SampleBitDepth(PictureType type) {
  switch (type) {
    case PictureType::kRaw10:
      return 10;
    case PictureType::kRaw12:
      return 12;
    case PictureType::kRgb565:
    case PictureType::kUyvy16:
    case PictureType::kVyuy16:
    case PictureType::kYuy2_16:
      return 16;
    default:
      return 8;
  }
}

// RGB-565 word with the decoder's channel positions: the high field is read
// into the first (blue) byte, the low field into the third (red).
void EncodeRgb565Row(const uint8_t* bgrRow, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* pixel = bgrRow + 3 * static_cast<std::size_t>(x);
    const unsigned word = (pixel[0] >> 3) << 11 | (pixel[1] >> 2) << 5 | (pixel[2] >> 3);
    out[2 * static_cast<std::size_t>(x)] = static_cast<uint8_t>(word >> 8);
    out[2 * static_cast<std::size_t>(x) + 1] = static_cast<uint8_t>(word & 0xFF);
  }
}

}  // namespace

std::optional<SampleFormat> SampleFormatFor(PictureType type, int32_t width) {
  const auto code = static_cast<uint32_t>(type);
  if (code > 10 || width <= 0) return std::nullopt;
  std::size_t rowBytes = 2 * static_cast<std::size_t>(width);
  if (const auto selection = EncoderSelection(type)) {
    rowBytes = static_cast<std::size_t>(SizeFrmRecord(*selection, width, 1)->rowBytes);
  }
  return SampleFormat{type, SampleBitDepth(type), rowBytes};
}

std::size_t EncodeSampleRow(const SampleFormat& format, const uint8_t* bgrRow, int32_t width,
                            uint8_t* out) {
  if (const auto selection = EncoderSelection(format.type)) {
    return EncodeFrmRow(*selection, bgrRow, width, out);
  }
  EncodeRgb565Row(bgrRow, width, out);
  return format.rowBytes;
}
