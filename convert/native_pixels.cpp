/*
 * Turns the samples of an AVI frame straight into FRM record rows, stored with the high byte first
 * where a pixel is a 16-bit word. CopyNativeRows is the way in: Pairs decides whether the frame's
 * form can make the type, then each row goes to the one row function for that pairing. Those
 * functions check nothing themselves and rely on the widths and sizes tested before the loop.
 * CopiesNativeSamples asks the narrower question of whether the samples pass without being
 * rearranged or widened.
 */
#include "convert/native_pixels.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "frame/byte_order.h"
#include "frame/yuv422_layout.h"

namespace {

using Samples = AviNativeForm::Samples;

unsigned DepthOf(PictureType type) {
  switch (type) {
    case PictureType::kRaw8:
      return 8;
    case PictureType::kRaw10:
      return 10;
    case PictureType::kRaw12:
      return 12;
    default:
      // 0 marks a type that is not RAW, which Pairs tests for.
      return 0;
  }
}

const uint8_t* Row(const AviNativeFrame& frame, std::size_t plane, std::size_t row) {
  // The row is made signed before the product, so that a negative stride steps back through memory
  // instead of wrapping.
  return frame.planes[plane] + static_cast<std::ptrdiff_t>(row) * frame.strides[plane];
}

void PackedRow(const uint8_t* source, const Yuv422Layout& from, const Yuv422Layout& to,
               std::size_t pairs, uint8_t* out) {
  // The layouts give byte offsets within a 4-byte group. From UYVY to YUY2, the bytes 10 20 30 40
  // become 20 10 40 30. `out` must not overlap `source`, as a group is written while it is still
  // being read.
  for (std::size_t pair = 0; pair < pairs; ++pair, source += 4, out += 4) {
    out[to.y0] = source[from.y0];
    out[to.u] = source[from.u];
    out[to.y1] = source[from.y1];
    out[to.v] = source[from.v];
  }
}

void PlanarRow(const AviNativeFrame& frame, std::size_t row, const Yuv422Layout& to,
               std::size_t pairs, uint8_t* out) {
  // The frame's width, not the record's: a record 5 wide from planes 6 wide takes its last second
  // luma from column 5, while planes 5 wide repeat column 4.
  const auto width = static_cast<std::size_t>(frame.width);
  const uint8_t* y = Row(frame, 0, row);
  const uint8_t* u = Row(frame, 1, row);
  const uint8_t* v = Row(frame, 2, row);
  for (std::size_t pair = 0; pair < pairs; ++pair, out += 4) {
    const std::size_t x = 2 * pair;
    out[to.y0] = y[x];
    // An odd width's last pair repeats its last pixel.
    out[to.y1] = y[std::min(x + 1, width - 1)];
    out[to.u] = u[pair];
    out[to.v] = v[pair];
  }
}

void GreyRow(const uint8_t* source, unsigned bits, unsigned depth, NativeSamples samples,
             std::size_t width, uint8_t* out) {
  if (depth == 8) {
    std::copy_n(source, width, out);
    return;
  }
  for (std::size_t x = 0; x < width; ++x) {
    unsigned word = LoadLe16(source + 2 * x);
    if (samples == NativeSamples::kToDepth) {
      // Scales by the difference in depth: 16 bits to 10 shifts right by 6, so 0xFFC0 becomes
      // 0x03FF; 10 bits to 12 shifts left by 2, so 0x03FF becomes 0x0FFC.
      word = bits >= depth ? word >> (bits - depth) : word << (depth - bits);
    }
    out[2 * x] = static_cast<uint8_t>(word >> 8);
    out[2 * x + 1] = static_cast<uint8_t>(word);
  }
}

void StoreBe16(uint8_t* out, unsigned word) {
  out[0] = static_cast<uint8_t>(word >> 8);
  out[1] = static_cast<uint8_t>(word);
}

void Bgr0Row(const uint8_t* source, std::size_t width, uint8_t* out) {
  for (std::size_t x = 0; x < width; ++x, source += 4) {
    // Blue comes first in the source and goes to the top bits. B 255, G 128, R 8 give 0xF800,
    // 0x0400 and 1, together 0xFC01. Dropping the low bits undoes a widening by bit replication
    // exactly.
    StoreBe16(out + 2 * x, (source[0] >> 3) << 11 | (source[1] >> 2) << 5 | source[2] >> 3);
  }
}

void Rgb565Row(const uint8_t* source, std::size_t width, uint8_t* out) {
  for (std::size_t x = 0; x < width; ++x) {
    const unsigned word = LoadLe16(source + 2 * x);
    // Exchanges the two 5-bit fields and leaves green in place: 0xF800 becomes 0x001F.
    StoreBe16(out + 2 * x, (word >> 11) | (word & 0x07E0) | ((word & 0x1F) << 11));
  }
}

// Whether samples of `form` make rows of `type`.
bool Pairs(const AviNativeForm& form, PictureType type) {
  if (Yuv422LayoutOf(type)) {
    return form.samples == Samples::kPacked422 || form.samples == Samples::kPlanar422;
  }
  if (type == PictureType::kRgb565) {
    return form.samples == Samples::kRgb565 || form.samples == Samples::kBgr0;
  }
  const unsigned depth = DepthOf(type);
  if (depth == 0 || form.samples != Samples::kGrey) return false;
  // Above 8 bits GreyRow reads two bytes a sample, so 8-bit grey must not reach RAW-10 or RAW-12.
  return depth == 8 ? form.bits == 8 : form.bits > 8;
}

}  // namespace

bool CopiesNativeSamples(const AviNativeForm& form, PictureType type) {
  if (const std::optional<Yuv422Layout> layout = Yuv422LayoutOf(type)) {
    const Yuv422Layout& own = form.layout;
    return form.samples == Samples::kPacked422 && own.y0 == layout->y0 && own.u == layout->u &&
           own.y1 == layout->y1 && own.v == layout->v;
  }
  // 5-6-5 is left out because both of its row functions move the colour fields.
  return Pairs(form, type) && type != PictureType::kRgb565;
}

bool CopyNativeRows(PictureType type, const AviNativeFrame& frame, int32_t recordWidth,
                    NativeSamples samples, bool lastRowFirst, std::size_t firstRow,
                    std::size_t endRow, std::span<uint8_t> data) {
  if (!Pairs(frame.form, type) || recordWidth <= 0 || recordWidth > frame.width ||
      frame.height <= 0) {
    return false;
  }
  const auto width = static_cast<std::size_t>(recordWidth);
  const auto height = static_cast<std::size_t>(frame.height);
  const std::size_t rowBytes = FrmRowBytes(type, recordWidth);
  endRow = std::min(endRow, height);
  if (firstRow >= endRow) return true;
  // `data` begins at row 0 of the record whatever firstRow is, so it must reach to endRow, not
  // just hold the range's length.
  if (endRow * rowBytes > data.size()) return false;
  const std::optional<Yuv422Layout> layout = Yuv422LayoutOf(type);
  for (std::size_t row = firstRow; row < endRow; ++row) {
    const std::size_t from = lastRowFirst ? height - 1 - row : row;
    uint8_t* out = data.data() + row * rowBytes;
    if (layout && frame.form.samples == Samples::kPacked422) {
      PackedRow(Row(frame, 0, from), frame.form.layout, *layout, rowBytes / 4, out);
    } else if (layout) {
      // Pairs has left only planar samples for a 4:2:2 type here, just as it leaves 5-6-5 words
      // and grey for the last two branches.
      PlanarRow(frame, from, *layout, rowBytes / 4, out);
    } else if (type == PictureType::kRgb565 && frame.form.samples == Samples::kBgr0) {
      Bgr0Row(Row(frame, 0, from), width, out);
    } else if (type == PictureType::kRgb565) {
      Rgb565Row(Row(frame, 0, from), width, out);
    } else {
      GreyRow(Row(frame, 0, from), frame.form.bits, DepthOf(type), samples, width, out);
    }
  }
  return true;
}
