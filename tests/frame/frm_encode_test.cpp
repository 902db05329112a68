/*
 * Checks the path from 24-bit BGR pixels to the bytes of an FRM record. It starts with the
 * conversion of one colour, goes on to single rows and the sizes that follow from type, width and
 * height, and ends with whole pictures including their fill. Small helpers encode into buffers
 * preset with a marker byte, so that a byte written too many or too few shows up in a comparison.
 * The last test joins the parts: it writes records for the type codes 0 to 10, counts them with
 * the record walk and decodes them back to pixels.
 */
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
#include "tests/support/memory_record_source.h"

namespace {

// An input colour with its expected conversion. The order here is red, green, blue, whereas the
// pixel buffers further down hold blue first.
struct RgbCase {
  uint8_t r, g, b;
  Yuv yuv;
};

TEST(RgbToYuvTest, Examples) {
  // Results are cut down, not rounded. Red 255 gives luma 0.299 * 255 = 76.245, stored as 76, and
  // U 128 - 0.169 * 255 = 84.905, stored as 84.
  const RgbCase cases[] = {
      {0, 0, 0, {0, 128, 128}},         {255, 255, 255, {255, 128, 128}},
      {128, 128, 128, {127, 128, 128}}, {255, 0, 0, {76, 84, 255}},
      {0, 255, 0, {149, 43, 21}},       {0, 0, 255, {29, 255, 107}},
      {255, 255, 0, {225, 0, 148}},
  };
  for (const RgbCase& c : cases) {
    // The braces widen each uint8_t to int, since a stream would print it as a character.
    EXPECT_EQ(RgbToYuv(c.r, c.g, c.b), c.yuv) << int{c.r} << "," << int{c.g} << "," << int{c.b};
  }
}

TEST(RgbToYuvTest, GreyLevels) {
  // Truncation puts 65 grey levels one below their level and 12 at U 127.
  std::vector<int> lumaBelow;
  std::vector<int> chromaBelow;
  // The counter is an int because a uint8_t wraps from 255 to 0 and the loop would not end.
  for (int level = 0; level < 256; ++level) {
    const auto c = static_cast<uint8_t>(level);
    const Yuv yuv = RgbToYuv(c, c, c);
    ASSERT_TRUE(yuv.y == level || yuv.y == level - 1) << level;
    // Levels are collected in ascending order, which the exact list comparison for U below depends
    // on.
    if (yuv.y != level) lumaBelow.push_back(level);
    if (yuv.u != 128) chromaBelow.push_back(level);
    EXPECT_TRUE(yuv.u == 128 || yuv.u == 127) << level;
    EXPECT_EQ(yuv.v, 128) << level;
  }
  EXPECT_EQ(lumaBelow.size(), 65u);
  // A sample of the 65 levels. Together with the size check it notices a change that moves the
  // truncation to other levels while keeping their number.
  for (int level : {1, 2, 4, 8, 11, 13, 16, 128}) {
    EXPECT_NE(std::find(lumaBelow.begin(), lumaBelow.end(), level), lumaBelow.end()) << level;
  }
  EXPECT_EQ(chromaBelow,
            (std::vector<int>{202, 207, 216, 221, 225, 230, 235, 239, 244, 248, 249, 253}));
}

const std::vector<uint8_t> kRedBlue = {0, 0, 255, 255, 0, 0};  // BGR
// The same two pixels swapped, to show which pixel of a pair supplies the chroma.
const std::vector<uint8_t> kBlueRed = {255, 0, 0, 0, 0, 255};

// Encodes one row and returns just the bytes reported. The width comes from the pixel data, three
// bytes a pixel. The type must be a defined one, because the sizing is dereferenced unchecked.
std::vector<uint8_t> Encode(PictureType type, const std::vector<uint8_t>& bgr) {
  const auto width = static_cast<int32_t>(bgr.size() / 3);
  // Four bytes a pixel plus four is more than any expected row here takes, so a tail of 0xCC
  // remains behind the row. A one-pixel UYVY row fills 4 of the 8 bytes.
  std::vector<uint8_t> row(4 * static_cast<std::size_t>(width) + 4, 0xCC);
  const std::size_t n = EncodeFrmRow(type, bgr.data(), width, row.data());
  // The encoder's count and the sizing are separate results that must agree. EXPECT is used
  // because ASSERT returns without a value, which a function returning a vector can't do.
  EXPECT_EQ(n, SizeFrmRecord(type, width, 1)->rowBytes);
  // Nothing past the bytes reported.
  for (std::size_t i = n; i < row.size(); ++i) EXPECT_EQ(row[i], 0xCC);
  row.resize(n);
  return row;
}

TEST(EncodeRowTest, TwoPixelRowsForEachType) {
  // The bytes are U, Y, V, Y: U 84 and V 255 belong to the red pixel, the lumas 76 and 29 to red
  // and blue. The blue pixel's own chroma is dropped.
  EXPECT_EQ(Encode(PictureType::kUyvy8, kRedBlue), (std::vector<uint8_t>{84, 76, 255, 29}));
  EXPECT_EQ(Encode(PictureType::kYuy2_8, kRedBlue), (std::vector<uint8_t>{76, 84, 29, 255}));
  EXPECT_EQ(Encode(PictureType::kRaw8, kRedBlue), (std::vector<uint8_t>{76, 29}));
  // RAW-10 and RAW-12: big-endian luma << 2 and << 4.
  EXPECT_EQ(Encode(PictureType::kRaw10, kRedBlue), (std::vector<uint8_t>{0x01, 0x30, 0x00, 0x74}));
  // Luma 76 << 4 is 1216, or 0x04C0, and 29 << 4 is 464, or 0x01D0.
  EXPECT_EQ(Encode(PictureType::kRaw12, kRedBlue), (std::vector<uint8_t>{0x04, 0xC0, 0x01, 0xD0}));
  EXPECT_EQ(Encode(PictureType::kVyuy8, kRedBlue), (std::vector<uint8_t>{255, 76, 84, 29}));
  EXPECT_EQ(Encode(PictureType::kYvyu8, kRedBlue), (std::vector<uint8_t>{76, 255, 29, 84}));
  // Chroma follows the first pixel of the pair.
  EXPECT_EQ(Encode(PictureType::kUyvy8, kBlueRed), (std::vector<uint8_t>{255, 29, 107, 76}));
  // The 16-bit 4:2:2 types are stored as their 8-bit counterparts.
  EXPECT_EQ(Encode(PictureType::kUyvy16, kRedBlue), Encode(PictureType::kUyvy8, kRedBlue));
  EXPECT_EQ(Encode(PictureType::kVyuy16, kRedBlue), Encode(PictureType::kVyuy8, kRedBlue));
  EXPECT_EQ(Encode(PictureType::kYuy2_16, kRedBlue), Encode(PictureType::kYuy2_8, kRedBlue));
  // RGB-565: blue's top bits in the high field, red's in the low one.
  EXPECT_EQ(Encode(PictureType::kRgb565, kRedBlue), (std::vector<uint8_t>{0x00, 0x1F, 0xF8, 0x00}));
  // Blue 0x0F keeps its top five bits, 1, at bit 11; green 0xFC keeps six, 0x3F, at bit 5; red
  // 0x08 keeps 1 at bit 0. The sum 0x0800 + 0x07E0 + 0x0001 is 0x0FE1, stored high byte first.
  EXPECT_EQ(Encode(PictureType::kRgb565, {0x0F, 0xFC, 0x08}), (std::vector<uint8_t>{0x0F, 0xE1}));
}

TEST(EncodeRowTest, OddWidthCompletesLastPairOnlyForPairTypes) {
  const std::vector<uint8_t> red = {0, 0, 255};
  // The missing second pixel takes the luma of the last one, so 76 appears twice.
  EXPECT_EQ(Encode(PictureType::kUyvy8, red), (std::vector<uint8_t>{84, 76, 255, 76}));
  EXPECT_EQ(Encode(PictureType::kRaw8, red), (std::vector<uint8_t>{76}));
  EXPECT_EQ(Encode(PictureType::kRaw10, red), (std::vector<uint8_t>{0x01, 0x30}));
}

TEST(EncodeRowTest, NothingForEmptyRowOrUndefinedType) {
  uint8_t row[4] = {};
  // The defined codes run from 0 to 10, so 11 and -1 are the nearest values outside on either
  // side.
  const auto undefined = static_cast<PictureType>(11);
  const auto negative = static_cast<PictureType>(-1);
  EXPECT_EQ(EncodeFrmRow(PictureType::kUyvy8, kRedBlue.data(), 0, row), 0u);
  EXPECT_EQ(EncodeFrmRow(PictureType::kUyvy8, kRedBlue.data(), -2, row), 0u);
  // Pixels and width are valid here, so the zero can come from the type alone.
  EXPECT_EQ(EncodeFrmRow(undefined, kRedBlue.data(), 2, row), 0u);
  EXPECT_EQ(EncodeFrmRow(negative, kRedBlue.data(), 2, row), 0u);
  EXPECT_FALSE(SizeFrmRecord(undefined, 2, 2));
  EXPECT_FALSE(SizeFrmRecord(negative, 2, 2));
}

TEST(SizeFrmRecordTest, HeaderValuesPerType) {
  // The bit depth is the value for the header, not the storage size: the 16-bit 4:2:2 types report
  // 16 although their rows are stored like the 8-bit ones.
  const struct {
    PictureType type;
    int16_t bitDepth;
    const char* name;
  } expected[] = {{PictureType::kUyvy8, 8, "UYVY-8"},    {PictureType::kYuy2_8, 8, "YUY2-8"},
                  {PictureType::kRaw8, 8, "RAW-8"},      {PictureType::kRaw10, 10, "RAW-10"},
                  {PictureType::kRaw12, 12, "RAW-12"},   {PictureType::kVyuy8, 8, "VYUY-8"},
                  {PictureType::kYvyu8, 8, "YVYU-8"},    {PictureType::kRgb565, 16, "RGB-565"},
                  {PictureType::kUyvy16, 16, "UYVY-16"}, {PictureType::kVyuy16, 16, "VYUY-16"},
                  {PictureType::kYuy2_16, 16, "YUY2-16"}};
  for (const auto& e : expected) {
    const auto sizing = SizeFrmRecord(e.type, 3, 2);
    ASSERT_TRUE(sizing);
    EXPECT_EQ(sizing->pictureType, e.type);
    EXPECT_EQ(sizing->bitDepth, e.bitDepth);
    EXPECT_EQ(sizing->typeName, e.name);
  }
}

TEST(SizeFrmRecordTest, Sizes) {
  // Fill brings the picture up to a multiple of 64 bytes: RAW-8 at 10 x 3 has 30 bytes and gets
  // 34. A height of -1 still has a row size, 12 bytes for 5 pixels, but no picture and no fill.
  const struct {
    PictureType type;
    int32_t width, height;
    uint64_t rowBytes, pictureBytes;
    uint32_t fill;
    uint64_t dataSize;
  } cases[] = {
      {PictureType::kUyvy8, 640, 480, 1280, 614400, 0, 614400},
      {PictureType::kUyvy8, 40, 1, 80, 80, 48, 128},
      {PictureType::kRaw8, 10, 3, 10, 30, 34, 64},
      {PictureType::kUyvy8, 3, 2, 8, 16, 48, 64},   // odd width: whole pairs
      {PictureType::kRaw10, 3, 2, 6, 12, 52, 64},   // RAW: exact samples
      {PictureType::kRgb565, 3, 2, 6, 12, 52, 64},  // two bytes a pixel
      {PictureType::kYuy2_16, 3, 1, 8, 8, 56, 64},  // as YUY2-8
      {PictureType::kYuy2_8, 0, 5, 0, 0, 0, 0},
      {PictureType::kYuy2_8, 5, -1, 12, 0, 0, 0},
      // Larger than the header can hold; the caller checks.
      {PictureType::kRaw12, INT32_MAX, INT32_MAX, 2ull * INT32_MAX, 2ull * INT32_MAX * INT32_MAX,
       62, 2ull * INT32_MAX * INT32_MAX + 62},
  };
  for (const auto& c : cases) {
    const auto sizing = SizeFrmRecord(c.type, c.width, c.height);
    ASSERT_TRUE(sizing);
    EXPECT_EQ(sizing->rowBytes, c.rowBytes) << c.width << "x" << c.height;
    EXPECT_EQ(sizing->pictureBytes, c.pictureBytes) << c.width << "x" << c.height;
    EXPECT_EQ(sizing->fill, c.fill) << c.width << "x" << c.height;
    EXPECT_EQ(sizing->dataSize, c.dataSize) << c.width << "x" << c.height;
  }
}

// The header's bytes come from the sizing and the frame number alone; a
// dataSize past 32 bits gives none.
TEST(SizeFrmRecordTest, HeaderOfASizing) {
  const auto header = FrmHeaderOf(*SizeFrmRecord(PictureType::kRaw10, 3, 2), 7);
  ASSERT_TRUE(header);
  // Only 28 of the 40 bytes are listed; the rest are zero by aggregate initialisation. The 64 is
  // the data size: two rows of 6 bytes plus 52 of fill.
  const FrmHeaderBytes expected = {3, 0, 0, 0, 2, 0, 0,  0, 10, 0, 0, 0, 0, 0,
                                   0, 0, 7, 0, 0, 0, 64, 0, 0,  0, 6, 0, 0, 0};
  EXPECT_EQ(SerializeFrmHeader(*header), expected);

  // 65536 * 65535 is 4294901760, a multiple of 64 that still fits 32 bits. One more row makes
  // exactly 2^32, the first size that doesn't.
  EXPECT_TRUE(FrmHeaderOf(*SizeFrmRecord(PictureType::kRaw8, 65536, 65535), 0));
  EXPECT_FALSE(FrmHeaderOf(*SizeFrmRecord(PictureType::kRaw8, 65536, 65536), 0));
}

// The data of one record of a top-down picture, flipped or not.
std::vector<uint8_t> EncodeRecord(PictureType type, const std::vector<uint8_t>& bgr, int32_t width,
                                  int32_t height, bool flip, uint8_t initial = 0xEE) {
  const auto sizing = SizeFrmRecord(type, width, height);
  // The buffer has exactly the record's data size and starts as 0xEE, so a byte the encoder left
  // out would stay visible. The type must be defined, since the sizing isn't checked.
  std::vector<uint8_t> data(sizing->dataSize, initial);
  EncodeFrmPicture(type, {bgr.data(), width, height, 3 * static_cast<std::size_t>(width)}, flip,
                   data);
  return data;
}

TEST(EncodeFrmPictureTest, FillRepeatsLastRowThenZeros) {
  // 40 x 1 UYVY: the 48 fill bytes are the start of the 80-byte row.
  std::vector<uint8_t> bgr(40 * 3);
  // Stepping by 7 modulo 256 gives 120 different byte values, so a fill copied from the wrong
  // place would not match.
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> row(80);
  ASSERT_EQ(EncodeFrmRow(PictureType::kUyvy8, bgr.data(), 40, row.data()), 80u);
  const std::vector<uint8_t> data = EncodeRecord(PictureType::kUyvy8, bgr, 40, 1, false);
  ASSERT_EQ(data.size(), 128u);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 80), row);
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 80, data.end()),
            std::vector<uint8_t>(row.begin(), row.begin() + 48));

  // 10 x 3 RAW-8: 34 fill bytes past the last 10-byte row, zeros past the row.
  const std::vector<uint8_t> raw = EncodeRecord(PictureType::kRaw8, bgr, 10, 3, false);
  ASSERT_EQ(raw.size(), 64u);
  // The picture ends at byte 30 and its last row starts at 20. The fill repeats that row in bytes
  // 30 to 39 and is zero up to 64.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(raw[30 + i], raw[20 + i]) << i;
  for (std::size_t i = 40; i < 64; ++i) EXPECT_EQ(raw[i], 0) << i;

  // 32 x 2 UYVY: no fill, nothing past the picture written.
  std::vector<uint8_t> exact(128 + 4, 0xEE);
  // The stride of 0 makes both rows read the same 96 source bytes. With a tight stride two rows
  // would need 192, and the buffer has 120.
  EncodeFrmPicture(PictureType::kUyvy8, {bgr.data(), 32, 2, 0}, false, exact);
  EXPECT_EQ(std::vector<uint8_t>(exact.begin() + 128, exact.end()), std::vector<uint8_t>(4, 0xEE));

  // One byte less than the 64 this record needs. The encoder must refuse and leave the buffer as
  // it was.
  std::vector<uint8_t> small(63);
  EXPECT_FALSE(EncodeFrmPicture(PictureType::kRaw8, {bgr.data(), 10, 3, 30}, false, small));
  EXPECT_EQ(small, std::vector<uint8_t>(63, 0));
  const auto sizing = SizeFrmRecord(PictureType::kRaw8, 10, 3);
  EXPECT_FALSE(WriteFrmFill(*sizing, small));
  EXPECT_FALSE(
      EncodeFrmPicture(static_cast<PictureType>(11), {bgr.data(), 10, 3, 30}, false, exact));
}

TEST(EncodeFrmPictureTest, RowsInFlipOrderAndInBands) {
  // Three rows of one colour each; the flip reverses them, and bands of
  // rows encoded apart give the same data as the whole picture.
  const Bgr colours[] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
  constexpr int32_t kWidth = 5;
  std::vector<uint8_t> bgr;
  for (const Bgr& colour : colours) {
    for (int32_t x = 0; x < kWidth; ++x) bgr.insert(bgr.end(), colour.begin(), colour.end());
  }
  for (const bool flip : {false, true}) {
    const std::vector<uint8_t> data = EncodeRecord(PictureType::kYuy2_8, bgr, kWidth, 3, flip);
    for (int32_t r = 0; r < 3; ++r) {
      // With the flip, output row 0 comes from source row 2.
      const Bgr& colour = colours[flip ? 2 - r : r];
      const Yuv yuv = RgbToYuv(colour[2], colour[1], colour[0]);
      // A YUY2 row starts with Y and then U, and five pixels take three pairs, so rows are 12
      // bytes apart.
      EXPECT_EQ(data[12 * static_cast<std::size_t>(r)], yuv.y) << flip << " row " << r;
      EXPECT_EQ(data[12 * static_cast<std::size_t>(r) + 1], yuv.u) << flip << " row " << r;
    }
    std::vector<uint8_t> banded(data.size(), 0xEE);
    const ConstBitmap24View source{bgr.data(), kWidth, 3, 3 * kWidth};
    // The bands are written last rows first, and this one is given an end of 7 although the
    // picture has three rows. The result must still equal the whole picture.
    EncodeFrmRows(PictureType::kYuy2_8, source, flip, 2, 7, banded);
    EncodeFrmRows(PictureType::kYuy2_8, source, flip, 0, 2, banded);
    // This has to follow the band with the last row, because the fill is a repeat of that row and
    // the buffer is its only source.
    WriteFrmFill(*SizeFrmRecord(PictureType::kYuy2_8, kWidth, 3), banded);
    EXPECT_EQ(banded, data) << flip;
    // One byte less than the 24 that reach to the end of row 1 at 12 bytes a row.
    std::vector<uint8_t> tooShort(23);
    EXPECT_FALSE(EncodeFrmRows(PictureType::kYuy2_8, source, flip, 1, 2, tooShort));
  }
}

// Writes one record the way the AVI-to-FRM direction does.
void AppendRecord(PictureType type, const std::vector<uint8_t>& bgr, int32_t width, int32_t height,
                  std::vector<uint8_t>& file) {
  // Each record is a header followed directly by its data, and the frame number is 0 in all of
  // them.
  const FrmHeaderBytes headerBytes =
      SerializeFrmHeader(*FrmHeaderOf(*SizeFrmRecord(type, width, height), 0));
  file.insert(file.end(), headerBytes.begin(), headerBytes.end());
  const std::vector<uint8_t> data = EncodeRecord(type, bgr, width, height, false);
  file.insert(file.end(), data.begin(), data.end());
}

TEST(RoundTripTest, OddWidthRecordsDecodeBack) {
  // One colour per row so that chroma subsampling loses nothing; the
  // decoding must land every row where it was written.
  constexpr int32_t kWidth = 5;
  constexpr int32_t kHeight = 3;
  // A fixed seed keeps the colours the same from run to run.
  std::mt19937 random(7);
  std::vector<uint8_t> bgr;
  for (int32_t r = 0; r < kHeight; ++r) {
    const Bgr colour = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                        static_cast<uint8_t>(random())};
    for (int32_t x = 0; x < kWidth; ++x) bgr.insert(bgr.end(), colour.begin(), colour.end());
  }
  for (int32_t code = 0; code <= 10; ++code) {
    const auto type = static_cast<PictureType>(code);
    std::vector<uint8_t> file;
    AppendRecord(type, bgr, kWidth, kHeight, file);
    // The second record is found only if the data size in the first header leads exactly to it.
    AppendRecord(type, bgr, kWidth, kHeight, file);
    MemoryRecordSource walk(file);
    EXPECT_EQ(CountFrmRecords(walk).records, 2u) << code;

    FrmHeaderBytes headerBytes;
    std::copy_n(file.begin(), kFrmHeaderSize, headerBytes.begin());
    const FrmFrameHeader header = ParseFrmHeader(headerBytes);
    EXPECT_EQ(file.size(), 2 * (kFrmHeaderSize + header.dataSize));
    const std::span<const uint8_t> picture(file.data() + kFrmHeaderSize, header.dataSize);
    OutputPicture out(kWidth, kHeight);
    DecodeFrmPicture(header.pictureType, kWidth, kHeight, picture, out.view, false);
    // The RAW types store luma alone, so they come back as grey and are compared exactly with the
    // luma of the source.
    const bool raw =
        type == PictureType::kRaw8 || type == PictureType::kRaw10 || type == PictureType::kRaw12;
    // RGB-565 drops the low three bits of red and blue, an error of up to 7. The other types lose
    // a little through truncation in the conversion.
    const int tolerance = type == PictureType::kRgb565 ? 7 : 4;
    for (int32_t r = 0; r < kHeight; ++r) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t* source = bgr.data() + 3 * static_cast<std::size_t>(r * kWidth + x);
        const Bgr decoded = out.At(x, r);
        if (raw) {
          const uint8_t y = RgbToYuv(source[2], source[1], source[0]).y;
          EXPECT_EQ(decoded, (Bgr{y, y, y})) << code << " " << x << "," << r;
        } else {
          for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(decoded[c] - source[c]), tolerance)
                << code << " " << x << "," << r << " channel " << c;
          }
        }
      }
    }
  }
}

}  // namespace
