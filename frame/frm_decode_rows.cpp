/*
 * Decodes one source row of 4:2:2, RGB565 or grey samples into BGR pixels. For each format a
 * dispatching function picks the AVX2 or the portable decoder once and forwards every call to it.
 * The portable RGB565 and grey decoders convert as many pixels as both source and width allow,
 * then blacken the remainder. The portable 4:2:2 decoders share one pair loop and differ only in
 * the conversion object they hand it.
 */
#include "frame/frm_decode_rows.h"

#include <algorithm>
#include <cstring>

#include "frame/cpu_features.h"
#include "frame/yuv422_row_decode.h"
#include "frame/yuv_to_bgr.h"

namespace {

struct PlainConversion {
  void operator()(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) const {
    YuvToBgrPlain(y, u, v, bgr);
  }
};

// Holds only a reference, so the tables must outlive the row being decoded.
struct TableConversion {
  const YuvToBgrTables& tables;
  void operator()(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) const {
    tables.Convert(y, u, v, bgr);
  }
};

// Both positions count pixels, not bytes. The test keeps width - from from wrapping round to a
// huge length.
void Blacken(uint8_t* bgr, std::size_t from, std::size_t width) {
  if (from < width) std::memset(bgr + 3 * from, 0, 3 * (width - from));
}

// Turns the run-time order into a template argument, so the byte positions are compile-time
// constants inside the pair loop. The final 0 starts at the first pair; the AVX2 decoder passes
// the pair where its vectors stopped instead. An order outside the enumerators writes nothing.
template <typename Convert>
void DecodeYuv422Order(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                       std::size_t width, const Convert& convert) {
  switch (order) {
    case Yuv422Order::kUyvy:
      return DecodeYuv422Pairs<kUyvyLayout>(source, bgr, width, convert, 0);
    case Yuv422Order::kYuy2:
      return DecodeYuv422Pairs<kYuy2Layout>(source, bgr, width, convert, 0);
    case Yuv422Order::kYvyu:
      return DecodeYuv422Pairs<kYvyuLayout>(source, bgr, width, convert, 0);
    case Yuv422Order::kVyuy:
      return DecodeYuv422Pairs<kVyuyLayout>(source, bgr, width, convert, 0);
  }
}

}  // namespace

void DecodeYuv422RowPlain(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                          std::size_t width) {
  DecodeYuv422Order(order, source, bgr, width, PlainConversion{});
}

void DecodeYuv422RowTable(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                          std::size_t width) {
  DecodeYuv422Order(order, source, bgr, width, TableConversion{GetYuvToBgrTables()});
}

void DecodeYuv422Row(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                     std::size_t width) {
  // The static is initialised once, even with concurrent first calls. Without AVX2 the table
  // version runs, not the plain one.
  static const auto decode = CpuHasAvx2() ? DecodeYuv422RowAvx2 : DecodeYuv422RowTable;
  decode(order, source, bgr, width);
}

void DecodeRgb565RowPlain(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width) {
  // An odd trailing byte is no pixel: 7 bytes give 3 pixels, and the fourth becomes black.
  const std::size_t pixels = std::min(source.size() / 2, width);
  for (std::size_t x = 0; x < pixels; ++x) {
    const unsigned w = static_cast<unsigned>(source[2 * x]) << 8 | source[2 * x + 1];
    const unsigned high = w >> 11;
    const unsigned middle = (w >> 5) & 0x3F;
    const unsigned low = w & 0x1F;
    // Repeating the top bits in the low ones stretches the field to the full range: 31 gives 248 |
    // 7 = 255, where the shift alone would stop at 248, and 16 gives 128 | 4 = 132.
    bgr[3 * x] = static_cast<uint8_t>(high << 3 | high >> 2);
    bgr[3 * x + 1] = static_cast<uint8_t>(middle << 2 | middle >> 4);
    bgr[3 * x + 2] = static_cast<uint8_t>(low << 3 | low >> 2);
  }
  Blacken(bgr, pixels, width);
}

void DecodeRaw8RowPlain(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width) {
  const std::size_t pixels = std::min(source.size(), width);
  for (std::size_t x = 0; x < pixels; ++x) {
    bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = source[x];
  }
  Blacken(bgr, pixels, width);
}

void DecodeRaw16RowPlain(unsigned shift, std::span<const uint8_t> source, uint8_t* bgr,
                         std::size_t width) {
  const std::size_t pixels = std::min(source.size() / 2, width);
  for (std::size_t x = 0; x < pixels; ++x) {
    const unsigned w = static_cast<unsigned>(source[2 * x]) << 8 | source[2 * x + 1];
    // The cast keeps the low 8 bits and does not saturate: with a shift of 2, sample 0x0400
    // becomes 0x100 and so grey 0.
    bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = static_cast<uint8_t>(w >> shift);
  }
  Blacken(bgr, pixels, width);
}

void DecodeRgb565Row(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width) {
  // Both candidates must give identical bytes, or the picture would depend on the processor.
  static const auto decode = CpuHasAvx2() ? DecodeRgb565RowAvx2 : DecodeRgb565RowPlain;
  decode(source, bgr, width);
}

void DecodeRaw8Row(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width) {
  static const auto decode = CpuHasAvx2() ? DecodeRaw8RowAvx2 : DecodeRaw8RowPlain;
  decode(source, bgr, width);
}

void DecodeRaw16Row(unsigned shift, std::span<const uint8_t> source, uint8_t* bgr,
                    std::size_t width) {
  // Only the function is remembered; the shift is passed on each time and may differ between
  // calls.
  static const auto decode = CpuHasAvx2() ? DecodeRaw16RowAvx2 : DecodeRaw16RowPlain;
  decode(shift, source, bgr, width);
}
