#include "frame/frm_picture_encode.h"

#include <algorithm>
#include <stdexcept>

#include "frame/cpu_features.h"
#include "frame/frm_encode_rows.h"

std::optional<FrmRecordSizing> SizeFrmRecord(int32_t pictureSelection, int32_t width,
                                             int32_t height) {
  const std::optional<PictureType> type = PictureTypeForSelection(pictureSelection);
  if (!type) return std::nullopt;
  FrmRecordSizing sizing{};
  sizing.pictureType = *type;
  sizing.bitDepth = *type == PictureType::kRaw10 ? 10 : *type == PictureType::kRaw12 ? 12 : 8;
  sizing.typeName = *PictureTypeName(static_cast<int32_t>(*type));
  const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0;
  const uint64_t h = height > 0 ? static_cast<uint64_t>(height) : 0;
  switch (*type) {
    case PictureType::kRaw8:
      sizing.rowBytes = w;
      break;
    case PictureType::kRaw10:
    case PictureType::kRaw12:
      sizing.rowBytes = 2 * w;
      break;
    default:
      sizing.rowBytes = 4 * ((w + 1) / 2);
      break;
  }
  sizing.pictureBytes = sizing.rowBytes * h;
  sizing.fill = static_cast<uint32_t>((64 - sizing.pictureBytes % 64) % 64);
  sizing.dataSize = sizing.pictureBytes + sizing.fill;
  return sizing;
}

std::size_t EncodeFrmRow(int32_t pictureSelection, const uint8_t* sourceRow, int32_t width,
                         uint8_t* rowBuffer) {
  static const auto encode = CpuHasAvx2() ? EncodeFrmRowAvx2 : EncodeFrmRowTable;
  return encode(pictureSelection, sourceRow, width, rowBuffer);
}

std::span<const uint8_t> PrepareFrmFill(std::span<uint8_t> rowBuffer, std::size_t lastRowBytes,
                                        std::size_t fill) {
  if (rowBuffer.size() < std::max(lastRowBytes, fill)) {
    throw std::length_error("row buffer shorter than the last row or the fill");
  }
  if (fill > lastRowBytes) {
    std::fill(rowBuffer.begin() + static_cast<std::ptrdiff_t>(lastRowBytes),
              rowBuffer.begin() + static_cast<std::ptrdiff_t>(fill), uint8_t{0});
  }
  return rowBuffer.first(fill);
}
