/*
 * Turns RAW mosaic pictures into BGR rows and BGR rows back into mosaic samples. Decoding clips
 * the mosaic to what picture and output share, gives the row demosaicer a window of neighbouring
 * rows for each row, and blackens the rest. Encoding keeps one channel of each pixel, chosen by
 * its position. No state passes from one row to the next, so callers may split the work into
 * bands.
 */
#include "frame/bayer_picture.h"

#include <algorithm>
#include <cstring>

#include "frame/bayer_demosaic_rows.h"

namespace {

// The default also catches types that are no mosaic, so callers check IsMosaicType before relying
// on the result.
unsigned SampleBits(PictureType type) {
  switch (type) {
    case PictureType::kRaw10:
      return 10;
    case PictureType::kRaw12:
      return 12;
    default:
      return 8;
  }
}

}  // namespace

bool IsMosaicType(PictureType type) {
  return type == PictureType::kRaw8 || type == PictureType::kRaw10 || type == PictureType::kRaw12;
}

bool DemosaicFrmPicture(PictureType type, const Demosaicing& demosaicing, int32_t width,
                        int32_t height, std::span<const uint8_t> picture,
                        const Bitmap24View& output, bool flipVertical, std::size_t firstRow,
                        std::size_t endRow) {
  if (!IsMosaicType(type) || output.pixels == nullptr || output.width <= 0 || output.height <= 0) {
    return false;
  }
  const auto outWidth = static_cast<std::size_t>(output.width);
  const auto outHeight = static_cast<std::size_t>(output.height);
  endRow = std::min(endRow, outHeight);
  const auto rowBytes = static_cast<std::size_t>(FrmRowBytes(type, width));
  // The sign is tested before the cast, because a negative width would become a huge unsigned
  // count.
  const std::size_t columns = width > 0 ? std::min(static_cast<std::size_t>(width), outWidth) : 0;
  // A partly delivered last row does not count: 1100 bytes at 200 per row give 5 rows.
  const std::size_t wholeRows = rowBytes > 0 ? picture.size() / rowBytes : 0;
  const std::size_t rows =
      height > 0 ? std::min({static_cast<std::size_t>(height), outHeight, wholeRows}) : 0;
  const unsigned bits = SampleBits(type);
  // The index is signed because the window reaches two rows above the current one, to -2 at row 0.
  const auto row = [&](std::ptrdiff_t r) {
    return picture.data() + MirroredIndex(r, rows) * rowBytes;
  };
  for (std::size_t r = firstRow; r < endRow; ++r) {
    uint8_t* bgr = output.pixels + (flipVertical ? outHeight - 1 - r : r) * output.stride;
    std::size_t written = 0;
    if (r < rows && columns > 0) {
      const auto at = static_cast<std::ptrdiff_t>(r);
      // The last member is true for the first two and last two rows, where the window leaves the
      // mosaic: with 10 rows, for r = 0, 1, 8 and 9.
      const BayerRowWindow window{
          {row(at - 2), row(at - 1), row(at), row(at + 1), row(at + 2)},
          picture.data() + BlockPartner(r, rows) * rowBytes,
          r < 2 || r + 2 >= rows,
      };
      // Uses the frame row, not the output line, so the flip does not change the colours.
      const BayerRowColours colours = BayerColoursOfRow(demosaicing.pattern, r);
      if (demosaicing.method == DemosaicMethod::kMalvar) {
        DemosaicMalvarRow(colours, bits, window, columns, bgr);
      } else {
        DemosaicBilinearRow(colours, bits, window, columns, bgr);
      }
      written = columns;
    }
    // Clears the whole line when the row lies outside the mosaic, otherwise only the pixels right
    // of it; stride padding is left untouched.
    std::memset(bgr + 3 * written, 0, 3 * (outWidth - written));
  }
  return true;
}

std::size_t EncodeBayerRow(PictureType type, BayerPattern pattern, std::size_t row,
                           const uint8_t* sourceRow, int32_t width, uint8_t* rowBuffer) {
  if (!IsMosaicType(type) || width <= 0) return 0;
  const unsigned shift = SampleBits(type) - 8;
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    const uint8_t value = sourceRow[3 * x + BayerChannelAt(pattern, row, x)];
    if (type == PictureType::kRaw8) {
      rowBuffer[x] = value;
    } else {
      // A RAW-12 value of 200 becomes 3200, or 0x0C80, stored as 0x0C then 0x80.
      const unsigned sample = static_cast<unsigned>(value) << shift;
      rowBuffer[2 * x] = static_cast<uint8_t>(sample >> 8);
      rowBuffer[2 * x + 1] = static_cast<uint8_t>(sample);
    }
  }
  return static_cast<std::size_t>(FrmRowBytes(type, width));
}

bool EncodeBayerRows(PictureType type, BayerPattern pattern, const ConstBitmap24View& source,
                     bool flipVertical, std::size_t firstRow, std::size_t endRow,
                     std::span<uint8_t> data) {
  const std::size_t height = source.height > 0 ? static_cast<std::size_t>(source.height) : 0;
  endRow = std::min(endRow, height);
  const auto rowBytes = static_cast<std::size_t>(FrmRowBytes(type, source.width));
  if (!IsMosaicType(type)) return false;
  // Must precede the size check, which divides by rowBytes.
  if (firstRow >= endRow || rowBytes == 0) return true;
  // Rows are placed from FRM row 0, so the buffer must hold endRow rows even when firstRow is
  // above 0. Dividing avoids an overflow in endRow * rowBytes.
  if (data.size() / rowBytes < endRow) return false;
  for (std::size_t r = firstRow; r < endRow; ++r) {
    const std::size_t line = flipVertical ? height - 1 - r : r;
    EncodeBayerRow(type, pattern, r, source.pixels + line * source.stride, source.width,
                   data.data() + r * rowBytes);
  }
  return true;
}
