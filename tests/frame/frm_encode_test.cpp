#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "frame/frm_frame_header.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_picture_encode.h"
#include "frame/frm_record_walk.h"
#include "tests/frame/frm_picture_fixture.h"
#include "tests/frame/memory_record_source.h"

namespace {

struct RgbCase {
  uint8_t r, g, b;
  Yuv yuv;
};

TEST(RgbToYuvTest, Examples) {
  const RgbCase cases[] = {
      {0, 0, 0, {0, 128, 128}},         {255, 255, 255, {255, 128, 128}},
      {128, 128, 128, {127, 128, 128}}, {255, 0, 0, {76, 84, 255}},
      {0, 255, 0, {149, 43, 21}},       {0, 0, 255, {29, 255, 107}},
      {255, 255, 0, {225, 0, 148}},
  };
  for (const RgbCase& c : cases) {
    EXPECT_EQ(RgbToYuv(c.r, c.g, c.b), c.yuv) << int{c.r} << "," << int{c.g} << "," << int{c.b};
  }
}

TEST(RgbToYuvTest, GreyLevels) {
  // Truncation puts 65 grey levels one below their level and 12 at U 127.
  std::vector<int> lumaBelow;
  std::vector<int> chromaBelow;
  for (int level = 0; level < 256; ++level) {
    const auto c = static_cast<uint8_t>(level);
    const Yuv yuv = RgbToYuv(c, c, c);
    ASSERT_TRUE(yuv.y == level || yuv.y == level - 1) << level;
    if (yuv.y != level) lumaBelow.push_back(level);
    if (yuv.u != 128) chromaBelow.push_back(level);
    EXPECT_TRUE(yuv.u == 128 || yuv.u == 127) << level;
    EXPECT_EQ(yuv.v, 128) << level;
  }
  EXPECT_EQ(lumaBelow.size(), 65u);
  for (int level : {1, 2, 4, 8, 11, 13, 16, 128}) {
    EXPECT_NE(std::find(lumaBelow.begin(), lumaBelow.end(), level), lumaBelow.end()) << level;
  }
  EXPECT_EQ(chromaBelow,
            (std::vector<int>{202, 207, 216, 221, 225, 230, 235, 239, 244, 248, 249, 253}));
}

const std::vector<uint8_t> kRedBlue = {0, 0, 255, 255, 0, 0};  // BGR
const std::vector<uint8_t> kBlueRed = {255, 0, 0, 0, 0, 255};

std::vector<uint8_t> Encode(int32_t selection, const std::vector<uint8_t>& bgr) {
  const auto width = static_cast<int32_t>(bgr.size() / 3);
  std::vector<uint8_t> row(4 * static_cast<std::size_t>(width) + 4, 0xCC);
  const std::size_t n = EncodeFrmRow(selection, bgr.data(), width, row.data());
  EXPECT_EQ(n, SizeFrmRecord(selection, width, 1)->rowBytes);
  // Nothing past the bytes reported.
  for (std::size_t i = n; i < row.size(); ++i) EXPECT_EQ(row[i], 0xCC);
  row.resize(n);
  return row;
}

TEST(EncodeRowTest, TwoPixelRowsForEachType) {
  EXPECT_EQ(Encode(0, kRedBlue), (std::vector<uint8_t>{84, 76, 255, 29}));
  EXPECT_EQ(Encode(1, kRedBlue), (std::vector<uint8_t>{76, 84, 29, 255}));
  EXPECT_EQ(Encode(2, kRedBlue), (std::vector<uint8_t>{76, 29}));
  // RAW-10 and RAW-12: big-endian luma << 2 and << 4.
  EXPECT_EQ(Encode(3, kRedBlue), (std::vector<uint8_t>{0x01, 0x30, 0x00, 0x74}));
  EXPECT_EQ(Encode(4, kRedBlue), (std::vector<uint8_t>{0x04, 0xC0, 0x01, 0xD0}));
  EXPECT_EQ(Encode(5, kRedBlue), (std::vector<uint8_t>{255, 76, 84, 29}));
  EXPECT_EQ(Encode(6, kRedBlue), (std::vector<uint8_t>{76, 255, 29, 84}));
  // Chroma follows the first pixel of the pair.
  EXPECT_EQ(Encode(0, kBlueRed), (std::vector<uint8_t>{255, 29, 107, 76}));
}

TEST(EncodeRowTest, OddWidthCompletesLastPairOnlyForPairTypes) {
  const std::vector<uint8_t> red = {0, 0, 255};
  EXPECT_EQ(Encode(0, red), (std::vector<uint8_t>{84, 76, 255, 76}));
  EXPECT_EQ(Encode(2, red), (std::vector<uint8_t>{76}));
  EXPECT_EQ(Encode(3, red), (std::vector<uint8_t>{0x01, 0x30}));
}

TEST(EncodeRowTest, NothingForEmptyRowOrUnknownSelection) {
  uint8_t row[4] = {};
  EXPECT_EQ(EncodeFrmRow(0, kRedBlue.data(), 0, row), 0u);
  EXPECT_EQ(EncodeFrmRow(0, kRedBlue.data(), -2, row), 0u);
  EXPECT_EQ(EncodeFrmRow(7, kRedBlue.data(), 2, row), 0u);
  EXPECT_EQ(EncodeFrmRow(-1, kRedBlue.data(), 2, row), 0u);
  EXPECT_FALSE(SizeFrmRecord(7, 2, 2));
  EXPECT_FALSE(SizeFrmRecord(-1, 2, 2));
}

TEST(SizeFrmRecordTest, HeaderValuesPerSelection) {
  const struct {
    PictureType type;
    int16_t bitDepth;
    const char* name;
  } expected[] = {{PictureType::kUyvy8, 8, "UYVY-8"},  {PictureType::kYuy2_8, 8, "YUY2-8"},
                  {PictureType::kRaw8, 8, "RAW-8"},    {PictureType::kRaw10, 10, "RAW-10"},
                  {PictureType::kRaw12, 12, "RAW-12"}, {PictureType::kVyuy8, 8, "VYUY-8"},
                  {PictureType::kYvyu8, 8, "YVYU-8"}};
  for (int32_t selection = 0; selection < 7; ++selection) {
    const auto sizing = SizeFrmRecord(selection, 3, 2);
    ASSERT_TRUE(sizing);
    EXPECT_EQ(sizing->pictureType, expected[selection].type);
    EXPECT_EQ(sizing->bitDepth, expected[selection].bitDepth);
    EXPECT_EQ(sizing->typeName, expected[selection].name);
  }
}

TEST(SizeFrmRecordTest, Sizes) {
  const struct {
    int32_t selection, width, height;
    uint64_t rowBytes, pictureBytes;
    uint32_t fill;
    uint64_t dataSize;
  } cases[] = {
      {0, 640, 480, 1280, 614400, 0, 614400},
      {0, 40, 1, 80, 80, 48, 128},
      {2, 10, 3, 10, 30, 34, 64},
      {0, 3, 2, 8, 16, 48, 64},  // odd width: whole pairs
      {3, 3, 2, 6, 12, 52, 64},  // RAW: exact samples
      {1, 0, 5, 0, 0, 0, 0},
      {1, 5, -1, 12, 0, 0, 0},
      // Larger than the header can hold; the caller checks.
      {4, INT32_MAX, INT32_MAX, 2ull * INT32_MAX, 2ull * INT32_MAX * INT32_MAX, 62,
       2ull * INT32_MAX * INT32_MAX + 62},
  };
  for (const auto& c : cases) {
    const auto sizing = SizeFrmRecord(c.selection, c.width, c.height);
    ASSERT_TRUE(sizing);
    EXPECT_EQ(sizing->rowBytes, c.rowBytes) << c.width << "x" << c.height;
    EXPECT_EQ(sizing->pictureBytes, c.pictureBytes) << c.width << "x" << c.height;
    EXPECT_EQ(sizing->fill, c.fill) << c.width << "x" << c.height;
    EXPECT_EQ(sizing->dataSize, c.dataSize) << c.width << "x" << c.height;
  }
}

TEST(PrepareFrmFillTest, RepeatsLastRowThenZeros) {
  // 40 x 1 UYVY: the 48 fill bytes are the start of the 80-byte row.
  std::vector<uint8_t> bgr(40 * 3);
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> row(120, 0xEE);
  const std::size_t n = EncodeFrmRow(0, bgr.data(), 40, row.data());
  const std::vector<uint8_t> encoded(row.begin(), row.begin() + 80);
  const auto fill = PrepareFrmFill(row, n, 48);
  EXPECT_EQ(std::vector<uint8_t>(fill.begin(), fill.end()),
            std::vector<uint8_t>(encoded.begin(), encoded.begin() + 48));

  // 10 x 3 RAW-8: 34 fill bytes past a 10-byte row, zeros past the row.
  std::vector<uint8_t> small(64, 0xEE);
  const std::size_t rawBytes = EncodeFrmRow(2, bgr.data(), 10, small.data());
  const auto rawFill = PrepareFrmFill(small, rawBytes, 34);
  ASSERT_EQ(rawFill.size(), 34u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(rawFill[i], small[i]);
  for (std::size_t i = 10; i < 34; ++i) EXPECT_EQ(rawFill[i], 0) << i;

  EXPECT_TRUE(PrepareFrmFill(small, rawBytes, 0).empty());
  EXPECT_THROW(PrepareFrmFill(std::span(small).first(20), 10, 34), std::length_error);
}

// Writes one record the way the AVI-to-FRM direction does.
void AppendRecord(int32_t selection, const std::vector<uint8_t>& bgr, int32_t width, int32_t height,
                  std::vector<uint8_t>& file) {
  const auto sizing = SizeFrmRecord(selection, width, height);
  FrmFrameHeader header;
  header.width = width;
  header.height = height;
  header.bitDepth = sizing->bitDepth;
  header.dataSize = static_cast<uint32_t>(sizing->dataSize);
  header.pictureType = static_cast<int32_t>(sizing->pictureType);
  const FrmHeaderBytes headerBytes = SerializeFrmHeader(header);
  file.insert(file.end(), headerBytes.begin(), headerBytes.end());
  std::vector<uint8_t> row(std::max<std::size_t>(sizing->rowBytes, 64));
  std::size_t n = 0;
  for (int32_t r = 0; r < height; ++r) {
    n = EncodeFrmRow(selection, bgr.data() + 3 * static_cast<std::size_t>(r * width), width,
                     row.data());
    file.insert(file.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n));
  }
  const auto fill = PrepareFrmFill(row, n, sizing->fill);
  file.insert(file.end(), fill.begin(), fill.end());
}

TEST(RoundTripTest, OddWidthRecordsDecodeBack) {
  // One colour per row so that chroma subsampling loses nothing; the
  // decoding must land every row where it was written.
  constexpr int32_t kWidth = 5;
  constexpr int32_t kHeight = 3;
  std::mt19937 random(7);
  std::vector<uint8_t> bgr;
  for (int32_t r = 0; r < kHeight; ++r) {
    const Bgr colour = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                        static_cast<uint8_t>(random())};
    for (int32_t x = 0; x < kWidth; ++x) bgr.insert(bgr.end(), colour.begin(), colour.end());
  }
  for (int32_t selection = 0; selection < 7; ++selection) {
    std::vector<uint8_t> file;
    AppendRecord(selection, bgr, kWidth, kHeight, file);
    AppendRecord(selection, bgr, kWidth, kHeight, file);
    MemoryRecordSource walk(file);
    EXPECT_EQ(CountFrmRecords(walk).records, 2u) << selection;

    FrmHeaderBytes headerBytes;
    std::copy_n(file.begin(), kFrmHeaderSize, headerBytes.begin());
    const FrmFrameHeader header = ParseFrmHeader(headerBytes);
    EXPECT_EQ(file.size(), 2 * (kFrmHeaderSize + header.dataSize));
    const std::span<const uint8_t> picture(file.data() + kFrmHeaderSize, header.dataSize);
    OutputPicture out(kWidth, kHeight);
    DecodeFrmPicture(header.pictureType, kWidth, kHeight, picture, out.view, false);
    const bool raw = selection >= 2 && selection <= 4;
    for (int32_t r = 0; r < kHeight; ++r) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t* source = bgr.data() + 3 * static_cast<std::size_t>(r * kWidth + x);
        const Bgr decoded = out.At(x, r);
        if (raw) {
          const uint8_t y = RgbToYuv(source[2], source[1], source[0]).y;
          EXPECT_EQ(decoded, (Bgr{y, y, y})) << selection << " " << x << "," << r;
        } else {
          for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(decoded[c] - source[c]), 4)
                << selection << " " << x << "," << r << " channel " << c;
          }
        }
      }
    }
  }
}

}  // namespace
