/*
 * Builds the data of one FRM record from a 24-bit bitmap. SizeFrmRecord works out the sizes that
 * FrmHeaderOf and WriteFrmFill rely on, and EncodeFrmRows puts each row at its own place, so a
 * picture can be encoded in separate row ranges. The fill copies the start of the last encoded row
 * and so has to come after the rows.
 */
#include "frame/frm_picture_encode.h"

#include <algorithm>
#include <cstring>

#include "frame/cpu_features.h"
#include "frame/frm_encode_rows.h"

std::optional<FrmRecordSizing> SizeFrmRecord(PictureType type, int32_t width, int32_t height) {
  const auto code = static_cast<int32_t>(type);
  if (!IsPictureType(code)) return std::nullopt;
  FrmRecordSizing sizing{};
  sizing.pictureType = type;
  sizing.width = width;
  sizing.height = height;
  sizing.bitDepth = FrmBitDepth(type);
  sizing.typeName = *PictureTypeName(code);
  sizing.rowBytes = FrmRowBytes(type, width);
  sizing.pictureBytes = sizing.rowBytes * (height > 0 ? static_cast<uint64_t>(height) : 0);
  // The outer remainder turns a fill of 64 into 0: 100 picture bytes give 28, 128 give 0.
  sizing.fill = static_cast<uint32_t>((64 - sizing.pictureBytes % 64) % 64);
  sizing.dataSize = sizing.pictureBytes + sizing.fill;
  return sizing;
}

std::optional<FrmFrameHeader> FrmHeaderOf(const FrmRecordSizing& sizing, int32_t frameNumber) {
  // The header's dataSize has 32 bits; a larger size is refused, as the cast below would cut it.
  if (sizing.dataSize > UINT32_MAX) return std::nullopt;
  FrmFrameHeader header;
  header.width = sizing.width;
  header.height = sizing.height;
  header.bitDepth = sizing.bitDepth;
  header.frameNumber = frameNumber;
  header.dataSize = static_cast<uint32_t>(sizing.dataSize);
  header.pictureType = static_cast<int32_t>(sizing.pictureType);
  return header;
}

std::size_t EncodeFrmRow(PictureType type, const uint8_t* sourceRow, int32_t width,
                         uint8_t* rowBuffer) {
  // Chosen on the first call and kept for the life of the process.
  static const auto encode = CpuHasAvx2() ? EncodeFrmRowAvx2 : EncodeFrmRowTable;
  return encode(type, sourceRow, width, rowBuffer);
}

bool EncodeFrmRows(PictureType type, const ConstBitmap24View& source, bool flipVertical,
                   std::size_t firstRow, std::size_t endRow, std::span<uint8_t> data) {
  const std::size_t height = source.height > 0 ? static_cast<std::size_t>(source.height) : 0;
  endRow = std::min(endRow, height);
  const auto rowBytes = static_cast<std::size_t>(FrmRowBytes(type, source.width));
  // This also keeps a rowBytes of 0 from the division below.
  if (firstRow >= endRow || rowBytes == 0) return true;
  // Tested against endRow, not the count of rows, because rows lie at r x rowBytes even when
  // firstRow is above 0. Dividing avoids an overflow of the product.
  if (data.size() / rowBytes < endRow) return false;
  for (std::size_t r = firstRow; r < endRow; ++r) {
    const std::size_t line = flipVertical ? height - 1 - r : r;
    EncodeFrmRow(type, source.pixels + line * source.stride, source.width,
                 data.data() + r * rowBytes);
  }
  return true;
}

bool WriteFrmFill(const FrmRecordSizing& sizing, std::span<uint8_t> data) {
  if (data.size() < sizing.dataSize) return false;
  // Past this line pictureBytes is not 0, so a last row exists to copy from.
  if (sizing.fill == 0) return true;
  const auto pictureBytes = static_cast<std::size_t>(sizing.pictureBytes);
  // A row of 10 bytes and a fill of 28 give 10 copied bytes and 18 zeros.
  const auto repeated = static_cast<std::size_t>(std::min<uint64_t>(sizing.rowBytes, sizing.fill));
  uint8_t* fill = data.data() + pictureBytes;
  std::memcpy(fill, fill - sizing.rowBytes, repeated);
  std::memset(fill + repeated, 0, sizing.fill - repeated);
  return true;
}

bool EncodeFrmPicture(PictureType type, const ConstBitmap24View& source, bool flipVertical,
                      std::span<uint8_t> data) {
  const std::optional<FrmRecordSizing> sizing = SizeFrmRecord(type, source.width, source.height);
  // The whole record is measured before the first row is written, so a failure leaves `data`
  // untouched.
  if (!sizing || data.size() < sizing->dataSize) return false;
  return EncodeFrmRows(type, source, flipVertical, 0, static_cast<std::size_t>(source.height),
                       data) &&
         WriteFrmFill(*sizing, data);
}
