/*
 * Checks the decoding of frame pictures into 24-bit bitmaps against exact pixel values. Small
 * hand-written byte rows go through DecodeFrmPicture into an OutputPicture, whose row padding is
 * checked in many of the tests as well. The table of examples fixes the byte order, chroma
 * handling and rounding of the picture types. The tests after it cover what surrounds the pixel
 * arithmetic: flipping, odd widths, cut data, frames larger or smaller than the output, empty
 * frames and unknown types. Pixels are written blue, green, red throughout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frame/frm_picture_decode.h"
#include "frame/picture_type.h"
#include "frame/yuv_to_bgr.h"
#include "tests/frame/frm_picture_fixture.h"

namespace {

constexpr Bgr kBlack{0, 0, 0};

// Decodes a picture of one row without a flip and returns its pixels. The padding check sits here,
// so each table example also verifies that nothing is written past the row.
std::vector<Bgr> DecodeRow(PictureType type, int32_t width, const std::vector<uint8_t>& bytes) {
  OutputPicture out(width, 1);
  DecodeFrmPicture(static_cast<int32_t>(type), width, 1, bytes, out.view, false);
  EXPECT_TRUE(out.PaddingIntact());
  std::vector<Bgr> row;
  for (int32_t x = 0; x < width; ++x) row.push_back(out.At(x, 0));
  return row;
}

// The number of expected pixels doubles as the width of the decoded row, so bytes must hold the
// data for that many pixels.
struct DecodeCase {
  const char* name;
  PictureType type;
  std::vector<uint8_t> bytes;
  std::vector<Bgr> pixels;
};

// The same eight bytes are read in each 4:2:2 order, so a swapped component changes the pixels. As
// UYVY they are U 100, Y 50, V 150, Y 60, then U 120, Y 70, V 200, Y 80. The second pixel uses the
// mean chroma U 110, V 175, which gives blue 60 - 1.772 * 18 = 28.1, stored as 28.
const std::vector<uint8_t> kEight = {100, 50, 150, 60, 120, 70, 200, 80};
const std::vector<Bgr> kUyvyPixels = {{0, 43, 80}, {28, 32, 125}, {55, 21, 170}, {65, 31, 180}};
const std::vector<Bgr> kYuy2Pixels = {{0, 175, 4}, {29, 214, 68}, {17, 174, 52}, {97, 254, 132}};
const std::vector<Bgr> kVyuyPixels = {{88, 62, 10}, {143, 56, 34}, {197, 50, 58}, {207, 60, 68}};

class DecodeExampleTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeExampleTest, GivesExactPixels) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(DecodeRow(c.type, static_cast<int32_t>(c.pixels.size()), c.bytes), c.pixels);
}

// The Raw10 example shows which bits count: 0x1234 shifted right by two is 1165, whose low byte is
// 141, so bits above the sample are ignored. The name of a case becomes part of its test name and
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Examples, DecodeExampleTest,
    testing::Values(
        // Second pixel: means with the next group; last pair: own chroma.
        DecodeCase{"Uyvy8", PictureType::kUyvy8, kEight, kUyvyPixels},
        DecodeCase{"Uyvy16", PictureType::kUyvy16, kEight, kUyvyPixels},
        DecodeCase{"Yuy2_8", PictureType::kYuy2_8, kEight, kYuy2Pixels},
        DecodeCase{"Yuy2_16", PictureType::kYuy2_16, kEight, kYuy2Pixels},
        DecodeCase{"Vyuy8", PictureType::kVyuy8, kEight, kVyuyPixels},
        DecodeCase{"Vyuy16", PictureType::kVyuy16, kEight, kVyuyPixels},
        DecodeCase{"Yvyu8",
                   PictureType::kYvyu8,
                   kEight,
                   {{0, 179, 0}, {47, 218, 54}, {34, 177, 38}, {114, 255, 118}}},
        DecodeCase{"Clamp", PictureType::kUyvy8, {0, 5, 255, 250}, {{0, 0, 183}, {23, 203, 255}}},
        // Mean 138.5 rounds down to 138; 138.5 would give blue 146.
        DecodeCase{"MeanRoundsDown",
                   PictureType::kUyvy8,
                   {137, 128, 128, 128, 140, 128, 128, 128},
                   {{143, 124, 128}, {145, 124, 128}, {149, 123, 128}, {149, 123, 128}}},
        // Green subtracts the two chroma terms one after the other.
        DecodeCase{
            "OrderOfOperationsA", PictureType::kUyvy8, {113, 3, 68, 3}, {{0, 51, 0}, {0, 51, 0}}},
        DecodeCase{
            "OrderOfOperationsB", PictureType::kUyvy8, {101, 7, 120, 7}, {{0, 21, 0}, {0, 21, 0}}},
        DecodeCase{
            "Raw10", PictureType::kRaw10, {0x12, 0x34, 0x80, 0x01}, {{141, 141, 141}, {0, 0, 0}}},
        DecodeCase{"Raw12", PictureType::kRaw12, {0x12, 0x34}, {{35, 35, 35}}},
        DecodeCase{
            "Raw8", PictureType::kRaw8, {0, 7, 255}, {{0, 0, 0}, {7, 7, 7}, {255, 255, 255}}},
        // Fields widened by bit replication, high field in the blue position.
        DecodeCase{"Rgb565",
                   PictureType::kRgb565,
                   {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x84, 0x10, 0x08, 0x41},
                   {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 130, 132}, {8, 8, 8}}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(DecodeTest, TruncatesTowardZero) {
  // First UYVY pixel: blue 0.384 and red 80.844 before truncation.
  uint8_t bgr[3];
  // The arguments are Y, U, V. Rounding to nearest would give red 81 instead of 80.
  YuvToBgrPlain(50, 100, 150, bgr);
  EXPECT_EQ(bgr[0], 0);
  EXPECT_EQ(bgr[2], 80);
}

TEST(DecodeTest, OddWidthConsumesWholeGroupsPerRow) {
  // Width 3: eight bytes per row; the third pixel is U, Y0, V of group two.
  const std::vector<uint8_t> picture = {100, 50, 150, 60, 120, 70, 200, 80,
                                        128, 10, 128, 20, 128, 30, 128, 40};
  OutputPicture out(3, 2);
  DecodeFrmPicture(0, 3, 2, picture, out.view, false);
  EXPECT_EQ(out.At(0, 0), kUyvyPixels[0]);
  EXPECT_EQ(out.At(1, 0), kUyvyPixels[1]);
  EXPECT_EQ(out.At(2, 0), kUyvyPixels[2]);
  // Chroma 128 is neutral, so these pixels show their Y values. They come out right only if row 1
  // starts at byte 8; six bytes, two for each of the three pixels, would be too few.
  EXPECT_EQ(out.At(0, 1), (Bgr{10, 10, 10}));
  EXPECT_EQ(out.At(1, 1), (Bgr{20, 20, 20}));
  EXPECT_EQ(out.At(2, 1), (Bgr{30, 30, 30}));
  EXPECT_TRUE(out.PaddingIntact());
}

// Gives the pixel in row r, column x the value 10 * r + x + 1, so a wrong position shows in the
// result: row 1, column 1 is 12. Values start at 1 to differ from black, and stay distinct up to a
// width of 10.
std::vector<uint8_t> GreyRows(int32_t width, int32_t height) {
  std::vector<uint8_t> picture;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t x = 0; x < width; ++x) picture.push_back(static_cast<uint8_t>(10 * r + x + 1));
  }
  return picture;
}

TEST(DecodeTest, FlipReversesRowOrder) {
  OutputPicture out(2, 3);
  // Type 2 takes one byte per pixel and shows it as grey.
  DecodeFrmPicture(2, 2, 3, GreyRows(2, 3), out.view, true);
  EXPECT_EQ(out.At(0, 2), (Bgr{1, 1, 1}));
  EXPECT_EQ(out.At(1, 1), (Bgr{12, 12, 12}));
  EXPECT_EQ(out.At(0, 0), (Bgr{21, 21, 21}));

  OutputPicture single(2, 1);
  DecodeFrmPicture(2, 2, 1, GreyRows(2, 1), single.view, true);
  EXPECT_EQ(single.At(1, 0), (Bgr{2, 2, 2}));
}

// An unknown type is refused before the output is touched, in contrast to missing data, which is
// painted black.
TEST(DecodeTest, TypeWithoutDecodingLeavesOutputUnchanged) {
  for (int32_t type : {11, -1, INT32_MIN}) {
    EXPECT_FALSE(HasFrmDecoding(type));
    EXPECT_EQ(FrmSourceRowBytes(type, 4), 0u);
    OutputPicture out(2, 2);
    // A coloured pixel makes it visible if the refused call cleared the picture.
    out.Set(0, 0, {1, 2, 3});
    const std::vector<uint8_t> before = out.bytes;
    EXPECT_FALSE(DecodeFrmPicture(type, 2, 2, GreyRows(2, 2), out.view, true));
    EXPECT_EQ(out.bytes, before) << type;
  }
}

TEST(DecodeTest, MissingBytesGiveBlackPixels) {
  // Row 0 complete up to pixel 1 of the UYVY row; the second group is cut.
  const std::vector<uint8_t> picture = {100, 50, 150, 60, 120, 70};
  OutputPicture out(4, 2);
  DecodeFrmPicture(0, 4, 2, picture, out.view, false);
  EXPECT_EQ(out.At(0, 0), kUyvyPixels[0]);
  // Without a complete next group the second pixel keeps its own chroma.
  Bgr own;
  // Y of the second pixel with the first group's U and V, not averaged with anything.
  YuvToBgrPlain(60, 100, 150, own.data());
  EXPECT_EQ(out.At(1, 0), own);
  for (int32_t x = 2; x < 4; ++x) EXPECT_EQ(out.At(x, 0), kBlack);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(out.At(x, 1), kBlack);
  EXPECT_TRUE(out.PaddingIntact());

  // Two-byte samples: one and a half pixels present; RAW-8: two pixels.
  for (auto [type, bytes] : {std::pair{PictureType::kRgb565, std::size_t{3}},
                             {PictureType::kRaw10, std::size_t{3}},
                             {PictureType::kRaw8, std::size_t{2}}}) {
    OutputPicture grey(3, 1);
    DecodeFrmPicture(static_cast<int32_t>(type), 3, 1, std::vector<uint8_t>(bytes, 0xFF), grey.view,
                     false);
    // Pixel 1 is left out on purpose: it is present for RAW-8 but only half there for the two-byte
    // types.
    EXPECT_NE(grey.At(0, 0), kBlack);
    EXPECT_EQ(grey.At(2, 0), kBlack);
  }
}

TEST(DecodeTest, LargerFrameIsClipped) {
  // The kept pixels match the frame's own decoding, chroma means included.
  OutputPicture out(3, 1);
  // The eight bytes are the first of the frame's two rows, and the output has room for just that
  // row. Pixel 1 still needs the second group for its chroma mean, although that group's last
  // pixel is clipped.
  DecodeFrmPicture(0, 4, 2, std::vector<uint8_t>(kEight.begin(), kEight.end()), out.view, false);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(out.At(x, 0), kUyvyPixels[x]);
  EXPECT_TRUE(out.PaddingIntact());

  OutputPicture flipped(2, 2);
  // The flip goes by the output's height, not the frame's: frame row 0 lands on the output's last
  // row, row 1 above it, and row 2 is dropped.
  DecodeFrmPicture(2, 3, 3, GreyRows(3, 3), flipped.view, true);
  EXPECT_EQ(flipped.At(0, 1), (Bgr{1, 1, 1}));
  EXPECT_EQ(flipped.At(1, 0), (Bgr{12, 12, 12}));
}

TEST(DecodeTest, SmallerFrameLeavesRestBlack) {
  OutputPicture out(3, 3);
  // Frame row 0 is again at the bottom, so the row without data is the output's row 0, and column
  // 2 lies beyond the frame.
  DecodeFrmPicture(2, 2, 2, GreyRows(2, 2), out.view, true);
  EXPECT_EQ(out.At(0, 2), (Bgr{1, 1, 1}));
  EXPECT_EQ(out.At(1, 1), (Bgr{12, 12, 12}));
  EXPECT_EQ(out.At(2, 2), kBlack);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(out.At(x, 0), kBlack);
  EXPECT_TRUE(out.PaddingIntact());
}

TEST(DecodeTest, EmptyFrameGivesBlackPicture) {
  // Zero and negative sizes count as empty, down to INT32_MIN, which cannot be negated in 32 bits.
  for (auto [width, height] : {std::pair{0, 2}, {2, 0}, {-5, 2}, {2, INT32_MIN}}) {
    OutputPicture out(2, 2);
    DecodeFrmPicture(2, width, height, GreyRows(2, 2), out.view, false);
    for (int32_t r = 0; r < 2; ++r) {
      for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(out.At(x, r), kBlack);
    }
    EXPECT_TRUE(out.PaddingIntact());
  }
}

TEST(DecodeTest, SourceRowBytes) {
  // The 4:2:2 types take four bytes for two pixels, and an odd width is rounded up to a whole
  // group: three pixels need two groups.
  EXPECT_EQ(FrmSourceRowBytes(0, 3), 8u);
  EXPECT_EQ(FrmSourceRowBytes(10, 4), 8u);
  EXPECT_EQ(FrmSourceRowBytes(1, 3), 6u);
  EXPECT_EQ(FrmSourceRowBytes(2, 3), 3u);
  EXPECT_EQ(FrmSourceRowBytes(7, 3), 6u);
  EXPECT_EQ(FrmSourceRowBytes(0, 0), 0u);
  // INT32_MAX is odd and rounds up to 2^30 groups of four bytes, 2^32 in total. The arithmetic has
  // to be done in 64 bits, since a 32-bit result would wrap to 0.
  EXPECT_EQ(FrmSourceRowBytes(0, INT32_MAX), std::size_t{1} << 32);
}

}  // namespace
