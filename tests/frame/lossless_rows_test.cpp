/*
 * Pins the row converters byte by byte on tiny hand-made rows. The sources are often cut short in
 * the middle of a group or sample, because the converters must still fill the whole output row and
 * put zero where input is missing. Output buffers mostly start as 0xEE, so a byte left unwritten
 * cannot pass for such a zero.
 */
#include "frame/lossless_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LosslessRows, FourCcRowsKeepOrExchangeTheirBytesAndZeroWhatIsMissing) {
  const Bytes source = {10, 11, 12, 13, 20, 21};  // the second group cut short
  Bytes row(8, 0xEE);
  CopyLosslessRow(source, row.data(), row.size());
  EXPECT_EQ(row, (Bytes{10, 11, 12, 13, 20, 21, 0, 0}));
  // Bytes 0 and 2 of each group change places, so in the cut group 20, 21 the missing third byte
  // arrives first as 0 and 20 moves to third place.
  VyuyToUyvyRow(source, row.data(), row.size());
  EXPECT_EQ(row, (Bytes{12, 11, 10, 13, 0, 21, 20, 0}));
}

TEST(LosslessRows, Rgb565FieldsGoWhereTheTwentyFourBitDecodeShowsThem) {
  struct Case {
    Bytes word;      // big-endian, as in the FRM
    // The outer fields swap ends: 0x0862 holds 1, 3, 2 from the top, and 2, 3, 1 packs to 0x1061,
    // stored as 61 10.
    Bytes bitfield;  // little-endian F800/07E0/001F
    Bytes bgr0;
  } const cases[] = {
      {{0xF8, 0x00}, {0x1F, 0x00}, {0xFF, 0, 0, 0}},        // bits 15-11: blue
      {{0x07, 0xE0}, {0xE0, 0x07}, {0, 0xFF, 0, 0}},        // 10-5: green
      {{0x00, 0x1F}, {0x00, 0xF8}, {0, 0, 0xFF, 0}},        // 4-0: red
      {{0x08, 0x62}, {0x61, 0x10}, {0x08, 0x0C, 0x10, 0}},  // 1, 3, 2 widened
      {{0x90}, {0x12, 0x00}, {0x94, 0x00, 0x00, 0}},        // the low byte missing
  };
  for (const Case& c : cases) {
    Bytes bitfield(2);
    Bytes bgr0(4);
    Rgb565ToBitfieldsRow(c.word, bitfield.data(), 1);
    Rgb565ToBgr0Row(c.word, bgr0.data(), 1);
    EXPECT_EQ(bitfield, c.bitfield) << int{c.word[0]};
    EXPECT_EQ(bgr0, c.bgr0) << int{c.word[0]};
  }
}

TEST(LosslessRows, SixteenBitSamplesTurnLittleEndianWithEveryBit) {
  const Bytes source = {0x12, 0x34, 0xF0, 0x01, 0x80};
  Bytes words(8, 0xEE);
  Raw16ToLittleEndianRow(source, words.data(), 4);
  EXPECT_EQ(words, (Bytes{0x34, 0x12, 0x01, 0xF0, 0x00, 0x80, 0, 0}));
  // The expected value is the OR of the samples: 0x1234 | 0xF001 = 0xF235, to which 0x8000 adds
  // nothing.
  EXPECT_EQ(Raw16RowBits(source), 0xF235);
  EXPECT_EQ(Raw16RowBits(Bytes{}), 0);
}

TEST(LosslessRows, Yuv422GroupsSplitIntoPlanesByTheirLayout) {
  struct Case {
    Yuv422Layout layout;
    Bytes y, u, v;
  } const cases[] = {
      {kUyvyLayout, {2, 4, 6, 0}, {1, 5}, {3, 0}},
      {kYuy2Layout, {1, 3, 5, 0}, {2, 6}, {4, 0}},
      {kYvyuLayout, {1, 3, 5, 0}, {4, 0}, {2, 6}},
      {kVyuyLayout, {2, 4, 6, 0}, {3, 0}, {1, 5}},
  };
  const Bytes source = {1, 2, 3, 4, 5, 6};  // the second group cut short
  for (const Case& c : cases) {
    Bytes y(4, 0xEE);
    Bytes u(2, 0xEE);
    Bytes v(2, 0xEE);
    // The last argument counts groups, not pixels: 2 groups give 4 luma bytes but only 2 each of u
    // and v.
    Yuv422ToPlanesRow(c.layout, source, y.data(), u.data(), v.data(), 2);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
  }
}

}  // namespace
