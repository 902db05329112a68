/*
 * Turns a position in the displayed picture into the numbers behind it: the decoded blue, green
 * and red bytes and, for a frame from an FRM record, the samples before decoding. ReadPixel bounds
 * the position, reads the bitmap, then hands RawFieldsOf what is left of the matching file row;
 * that function cuts out the fields by picture type.
 */
#include "viewer/pixel_readout.h"

#include "frame/frm_picture_decode.h"
#include "frame/yuv422_layout.h"

std::vector<RawField> RawFieldsOf(int32_t type, const uint8_t* row, std::size_t rowBytes,
                                  int32_t x) {
  const auto at = static_cast<std::size_t>(x);
  if (const std::optional<Yuv422Layout> layout = Yuv422LayoutOf(static_cast<PictureType>(type))) {
    // Two pixels share four bytes: x = 5 gives group 8 and, being odd, the luma at y1.
    const std::size_t group = at / 2 * 4;
    if (group + 4 > rowBytes) return {};
    const uint8_t* g = row + group;
    return {{"Y", g[at % 2 == 0 ? layout->y0 : layout->y1], 8},
            {"U", g[layout->u], 8},
            {"V", g[layout->v], 8}};
  }
  switch (type) {
    case 2:
      if (at >= rowBytes) return {};
      return {{"", row[at], 8}};
    case 1:
    case 6:
    case 7: {
      if (2 * at + 2 > rowBytes) return {};
      // The high byte comes first: bytes 0x12 0x34 make 0x1234.
      const uint32_t word = uint32_t{row[2 * at]} << 8 | row[2 * at + 1];
      if (type == 6) return {{"", word & 0x3FF, 10}};
      if (type == 7) return {{"", word & 0xFFF, 12}};
      return {{"R", word >> 11, 5}, {"G", (word >> 5) & 0x3F, 6}, {"B", word & 0x1F, 5}};
    }
    default:
      return {};
  }
}

std::optional<PixelReadout> ReadPixel(const LoadedFrame& frame, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return std::nullopt;
  PixelReadout readout;
  // Bitmap rows run bottom up, so y = 0 reads row height - 1.
  const uint8_t* pixel = frame.bgr.data() +
                         static_cast<std::size_t>(frame.height - 1 - y) * frame.stride +
                         3 * static_cast<std::size_t>(x);
  readout.blue = pixel[0];
  readout.green = pixel[1];
  readout.red = pixel[2];
  if (frame.frm) {
    const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
    const std::size_t start = static_cast<std::size_t>(frame.FileRow(y)) * rowBytes;
    if (rowBytes > 0 && start < frame.raw.size()) {
      // A file cut short may end inside this row.
      readout.raw = RawFieldsOf(frame.type, frame.raw.data() + start,
                                std::min(rowBytes, frame.raw.size() - start), x);
    }
  }
  return readout;
}
