/*
 * Turns the raw bytes of one FRM picture into the rows of a 24-bit bitmap. DecodeFrmPicture checks
 * the type and the output, then goes through the output's rows, cuts out the source bytes present
 * for each and has DecodeRow pick the decoder; the rest of the row is blacked. Nothing is kept
 * between calls.
 */
#include "frame/frm_picture_decode.h"

#include <algorithm>
#include <cstring>

#include "frame/frm_decode_rows.h"
#include "frame/picture_type.h"

namespace {

// There is no default case: a code outside the enum would leave the row unwritten, so callers
// check it with HasFrmDecoding first.
void DecodeRow(PictureType type, std::span<const uint8_t> source, uint8_t* bgr, std::size_t width) {
  switch (type) {
    case PictureType::kUyvy8:
    case PictureType::kUyvy16:
      return DecodeYuv422Row(Yuv422Order::kUyvy, source, bgr, width);
    case PictureType::kYuy2_8:
    case PictureType::kYuy2_16:
      return DecodeYuv422Row(Yuv422Order::kYuy2, source, bgr, width);
    case PictureType::kYvyu8:
      return DecodeYuv422Row(Yuv422Order::kYvyu, source, bgr, width);
    case PictureType::kVyuy8:
    case PictureType::kVyuy16:
      return DecodeYuv422Row(Yuv422Order::kVyuy, source, bgr, width);
    case PictureType::kRgb565:
      return DecodeRgb565Row(source, bgr, width);
    case PictureType::kRaw8:
      return DecodeRaw8Row(source, bgr, width);
    case PictureType::kRaw10:
      return DecodeRaw16Row(2, source, bgr, width);
    case PictureType::kRaw12:
      return DecodeRaw16Row(4, source, bgr, width);
  }
}

}  // namespace

bool HasFrmDecoding(int32_t pictureType) { return IsPictureType(pictureType); }

std::size_t FrmSourceRowBytes(int32_t pictureType, int32_t width) {
  if (!HasFrmDecoding(pictureType)) return 0;
  return static_cast<std::size_t>(FrmRowBytes(static_cast<PictureType>(pictureType), width));
}

bool DecodeFrmPicture(int32_t pictureType, int32_t width, int32_t height,
                      std::span<const uint8_t> picture, const Bitmap24View& output,
                      bool flipVertical) {
  if (!HasFrmDecoding(pictureType)) return false;
  if (output.pixels == nullptr || output.width <= 0 || output.height <= 0) return false;
  const auto type = static_cast<PictureType>(pictureType);
  const auto outWidth = static_cast<std::size_t>(output.width);
  const auto outHeight = static_cast<std::size_t>(output.height);
  // Surplus columns are cut here only; rowBytes below still comes from the full frame width, so
  // the next source row is found correctly.
  const std::size_t columns = width > 0 ? std::min(static_cast<std::size_t>(width), outWidth) : 0;
  const std::size_t rows = height > 0 ? std::min(static_cast<std::size_t>(height), outHeight) : 0;
  const std::size_t rowBytes = FrmSourceRowBytes(pictureType, width);
  for (std::size_t r = 0; r < outHeight; ++r) {
    uint8_t* bgr = output.pixels + (flipVertical ? outHeight - 1 - r : r) * output.stride;
    std::size_t written = 0;
    if (r < rows) {
      const std::size_t offset = r * rowBytes;
      // With rowBytes 100 and 250 bytes of picture, row 2 gets 50 bytes and row 3 none. The start
      // passed to subspan is clamped too, as one past the end is undefined.
      const std::size_t available =
          offset < picture.size() ? std::min(rowBytes, picture.size() - offset) : 0;
      DecodeRow(type, picture.subspan(std::min(offset, picture.size()), available), bgr, columns);
      written = columns;
    }
    std::memset(bgr + 3 * written, 0, 3 * (outWidth - written));
  }
  return true;
}
