/*
 * Rearranges the bytes of single picture rows for lossless streams, without state between calls.
 * Where bytes are regrouped, WholeUnits often splits the row in two: a fast loop over the units
 * fully present, then one through At, which supplies 0 for missing bytes. The output must have
 * room for the full row even when the source is short, and must not overlap the source.
 */
#include "frame/lossless_rows.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte `i` of the source row, 0 past the bytes present.
inline uint8_t At(std::span<const uint8_t> source, std::size_t i) {
  return i < source.size() ? source[i] : 0;
}

// The first byte is the high one; if only that is present, the low byte counts as 0.
inline uint16_t WordAt(std::span<const uint8_t> source, std::size_t x) {
  return static_cast<uint16_t>(At(source, 2 * x) << 8 | At(source, 2 * x + 1));
}

// The pixels whose bytes are all present: the loops over them need no
// bounds test, the rest go through At.
inline std::size_t WholeUnits(std::span<const uint8_t> source, std::size_t unit,
                              std::size_t count) {
  // With 10 bytes present, 4-byte units and a count of 4 this gives 2; the half-present third unit
  // is left to the checked loop.
  return std::min(count, source.size() / unit);
}

}  // namespace

void CopyLosslessRow(std::span<const uint8_t> source, uint8_t* row, std::size_t bytes) {
  const std::size_t present = std::min(bytes, source.size());
  std::memcpy(row, source.data(), present);
  std::memset(row + present, 0, bytes - present);
}

// Only bytes 0 and 2 of a group trade places. In place this would fail, as byte 0 is overwritten
// before it is read for byte 2.
void VyuyToUyvyRow(std::span<const uint8_t> source, uint8_t* uyvy, std::size_t bytes) {
  const std::size_t groups = bytes / 4;
  const std::size_t whole = WholeUnits(source, 4, groups);
  const uint8_t* s = source.data();
  for (std::size_t g = 0; g < whole; ++g) {
    uyvy[4 * g] = s[4 * g + 2];
    uyvy[4 * g + 1] = s[4 * g + 1];
    uyvy[4 * g + 2] = s[4 * g];
    uyvy[4 * g + 3] = s[4 * g + 3];
  }
  for (std::size_t g = whole; g < groups; ++g) {
    uyvy[4 * g] = At(source, 4 * g + 2);
    uyvy[4 * g + 1] = At(source, 4 * g + 1);
    uyvy[4 * g + 2] = At(source, 4 * g);
    uyvy[4 * g + 3] = At(source, 4 * g + 3);
  }
}

void Rgb565ToBitfieldsRow(std::span<const uint8_t> source, uint8_t* words, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const uint16_t w = WordAt(source, x);
    // The outer fields swap and the middle one stays: F800 becomes 001F, written below as the
    // bytes 1F 00.
    const auto out = static_cast<uint16_t>((w & 0x1F) << 11 | (w & 0x07E0) | w >> 11);
    words[2 * x] = static_cast<uint8_t>(out);
    words[2 * x + 1] = static_cast<uint8_t>(out >> 8);
  }
}

void Rgb565ToBgr0Row(std::span<const uint8_t> source, uint8_t* bgr0, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const uint16_t w = WordAt(source, x);
    const unsigned a = w >> 11;
    const unsigned b = (w >> 5) & 0x3F;
    const unsigned c = w & 0x1F;
    // The top bits fill the low ones, so the full range is reached: 31 becomes 248 | 7 = 255, and
    // 16 becomes 128 | 4 = 132, from which a shift right by 3 gives 16 again.
    bgr0[4 * x] = static_cast<uint8_t>(a << 3 | a >> 2);
    bgr0[4 * x + 1] = static_cast<uint8_t>(b << 2 | b >> 4);
    bgr0[4 * x + 2] = static_cast<uint8_t>(c << 3 | c >> 2);
    bgr0[4 * x + 3] = 0;
  }
}

void Raw16ToLittleEndianRow(std::span<const uint8_t> source, uint8_t* words, std::size_t width) {
  const std::size_t whole = WholeUnits(source, 2, width);
  const uint8_t* s = source.data();
  for (std::size_t x = 0; x < whole; ++x) {
    words[2 * x] = s[2 * x + 1];
    words[2 * x + 1] = s[2 * x];
  }
  for (std::size_t x = whole; x < width; ++x) {
    words[2 * x] = At(source, 2 * x + 1);
    words[2 * x + 1] = At(source, 2 * x);
  }
}

// The words are ORed together: 0102 and 0400 give 0502. A bit clear in the result is clear in the
// whole row.
uint16_t Raw16RowBits(std::span<const uint8_t> source) {
  // High and low bytes gathered apart, so the loop vectorises.
  uint8_t high = 0;
  uint8_t low = 0;
  const std::size_t words = source.size() / 2;
  for (std::size_t x = 0; x < words; ++x) {
    high |= source[2 * x];
    low |= source[2 * x + 1];
  }
  // An odd last byte is the high half of a word whose low half is missing, as in
  // Raw16ToLittleEndianRow.
  if (source.size() % 2 != 0) high |= source.back();
  return static_cast<uint16_t>(high << 8 | low);
}

// The layout holds the offset of each sample within its 4 bytes, so one loop serves all orders.
// For U, Y0, V, Y1 the group 10 20 30 40 gives luma 20 and 40, U 10 and V 30.
void Yuv422ToPlanesRow(const Yuv422Layout& layout, std::span<const uint8_t> source, uint8_t* y,
                       uint8_t* u, uint8_t* v, std::size_t groups) {
  const std::size_t whole = WholeUnits(source, 4, groups);
  const uint8_t* s = source.data();
  for (std::size_t g = 0; g < whole; ++g) {
    y[2 * g] = s[4 * g + layout.y0];
    y[2 * g + 1] = s[4 * g + layout.y1];
    u[g] = s[4 * g + layout.u];
    v[g] = s[4 * g + layout.v];
  }
  for (std::size_t g = whole; g < groups; ++g) {
    y[2 * g] = At(source, 4 * g + layout.y0);
    y[2 * g + 1] = At(source, 4 * g + layout.y1);
    u[g] = At(source, 4 * g + layout.u);
    v[g] = At(source, 4 * g + layout.v);
  }
}
