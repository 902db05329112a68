// Uncompressed streams named by a four-character code that we read against
// their published definitions (where FFmpeg reads them otherwise, or not at
// all), and 8-bit bitmaps without their colour table: files written by our
// own writer from a known picture, each delivered pixel checked against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/avi/avi_test_support.h"

namespace {

using torvex_test::DibFormat;

struct Rgb {
  int red, green, blue;
};

// A colour of each chroma block, distinct in every block and row, with
// strong chroma so that a misread byte order shows.
Rgb BlockColour(int block, int row) {
  static const Rgb kColours[] = {{200, 30, 40},  {20, 180, 60},  {40, 60, 210},  {230, 220, 30},
                                 {30, 200, 210}, {210, 40, 200}, {128, 128, 128}, {250, 250, 250},
                                 {10, 10, 10},   {160, 90, 20}};
  return kColours[(block + 3 * row) % std::size(kColours)];
}

struct Weights {
  double red, blue;
};

// Limited-range Y, U, V of a colour, rounded.
std::array<uint8_t, 3> ToLimitedYuv(const Rgb& c, Weights k) {
  const double luma = k.red * c.red + (1 - k.red - k.blue) * c.green + k.blue * c.blue;
  const auto level = [](double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return {level(16 + 219 * luma / 255), level(128 + 224 * (c.blue - luma) / (2 * (1 - k.blue)) / 255),
          level(128 + 224 * (c.red - luma) / (2 * (1 - k.red)) / 255)};
}

constexpr Weights kBt601{0.299, 0.114};
constexpr Weights kBt709{0.2126, 0.0722};

struct YuvCase {
  const char* name;
  uint32_t code;
  Weights weights;
  int pixelsPerBlock;  // sharing one U and V
  int width;
  int32_t heightSign;  // the format's biHeight sign; rows are top-down either way
  // Bytes of one block of Y, U, V.
  std::vector<uint8_t> (*pack)(const std::vector<std::array<uint8_t, 3>>& pixels);
};

// Two pixels: their own Y, the first one's U and V.
template <int Y0, int U, int Y1, int V>
std::vector<uint8_t> Pack422(const std::vector<std::array<uint8_t, 3>>& p) {
  std::vector<uint8_t> group(4);
  group[Y0] = p[0][0];
  group[U] = p[0][1];
  group[Y1] = p[1][0];
  group[V] = p[0][2];
  return group;
}

std::vector<uint8_t> PackY41p(const std::vector<std::array<uint8_t, 3>>& p) {
  return {p[0][1], p[0][0], p[0][2], p[1][0], p[4][1], p[2][0],
          p[4][2], p[3][0], p[4][0], p[5][0], p[6][0], p[7][0]};
}

const YuvCase kYuvCases[] = {
    // V4L2's V Y U Y; FFmpeg reads it as Y U Y V.
    {"VYUY", MakeFourCc('V', 'Y', 'U', 'Y'), kBt601, 2, 9, 1, Pack422<1, 2, 3, 0>},
    // UYVY; FFmpeg reads it as YUYV.
    {"Y422", MakeFourCc('Y', '4', '2', '2'), kBt601, 2, 9, 1, Pack422<1, 0, 3, 2>},
    // UYVY in BT.709 colours; FFmpeg uses BT.601.
    {"HDYC", MakeFourCc('H', 'D', 'Y', 'C'), kBt709, 2, 9, 1, Pack422<1, 0, 3, 2>},
    // A YUV code: top-down with a positive biHeight (FFmpeg flips it) and a
    // negative one.
    {"Y41P", MakeFourCc('Y', '4', '1', 'P'), kBt601, 8, 12, 1, PackY41p},
    {"Y41P_negative_height", MakeFourCc('Y', '4', '1', 'P'), kBt601, 8, 12, -1, PackY41p},
};

std::ostream& operator<<(std::ostream& out, const YuvCase& c) { return out << c.name; }

class AviYuvFourCc : public AviTempDir, public testing::WithParamInterface<YuvCase> {};

TEST_P(AviYuvFourCc, EveryPixelIsItsBlocksColour) {
  const YuvCase& c = GetParam();
  constexpr int kHeight = 3;
  const int blocks = (c.width + c.pixelsPerBlock - 1) / c.pixelsPerBlock;
  // Two frames: the second with its rows in the other order.
  std::vector<std::vector<uint8_t>> frames(2);
  for (int f = 0; f < 2; ++f) {
    for (int row = 0; row < kHeight; ++row) {
      const int line = f == 0 ? row : kHeight - 1 - row;
      for (int b = 0; b < blocks; ++b) {
        const std::array<uint8_t, 3> yuv = ToLimitedYuv(BlockColour(b, line), c.weights);
        const std::vector<uint8_t> group =
            c.pack(std::vector<std::array<uint8_t, 3>>(c.pixelsPerBlock, yuv));
        frames[f].insert(frames[f].end(), group.begin(), group.end());
      }
    }
  }
  AVISTREAMINFOA info = VideoStreamInfo(c.width, kHeight, 25000);
  info.fccHandler = c.code;
  BITMAPINFOHEADER format = DibFormat(c.width, c.heightSign * kHeight, 16);
  format.biCompression = c.code;
  format.biSizeImage = static_cast<uint32_t>(frames[0].size());
  const std::string path = PathOf(std::string(c.name) + ".avi");
  ASSERT_TRUE(WriteAvi(path, info, format, frames));

  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), 2u);
  EXPECT_EQ(back.header.biHeight, kHeight);
  for (int f = 0; f < 2; ++f) {
    for (int row = 0; row < kHeight; ++row) {
      const int line = f == 0 ? row : kHeight - 1 - row;
      // The file's first row is the top line; the delivered frame is bottom-up.
      const uint8_t* bgr =
          back.frames[f].data() + (kHeight - 1 - row) * Bitmap24Stride(c.width);
      for (int x = 0; x < c.width; ++x) {
        const Rgb want = BlockColour(x / c.pixelsPerBlock, line);
        SCOPED_TRACE("frame " + std::to_string(f) + " row " + std::to_string(row) + " x " +
                     std::to_string(x));
        EXPECT_NEAR(bgr[3 * x], want.blue, 2);
        EXPECT_NEAR(bgr[3 * x + 1], want.green, 2);
        EXPECT_NEAR(bgr[3 * x + 2], want.red, 2);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, AviYuvFourCc, testing::ValuesIn(kYuvCases),
                         [](const testing::TestParamInfo<YuvCase>& info) {
                           return std::string(info.param.name);
                         });

struct GreyCase {
  const char* name;
  uint32_t code;
  int depth;  // of the samples written
  bool paddedRows;
};

const GreyCase kGreyCases[] = {
    {"Y10", MakeFourCc('Y', '1', '0', ' '), 10, false},
    {"Y12", MakeFourCc('Y', '1', '2', ' '), 12, false},
    {"Y16", MakeFourCc('Y', '1', '6', ' '), 16, false},
    {"Y1_0_16", MakeFourCc('Y', '1', '\0', '\x10'), 16, false},
    // Rows padded to 32-bit words, as a writer of bitmaps pads them.
    {"Y10_padded_rows", MakeFourCc('Y', '1', '0', ' '), 10, true},
};

std::ostream& operator<<(std::ostream& out, const GreyCase& c) { return out << c.name; }

class AviGreyFourCc : public AviTempDir, public testing::WithParamInterface<GreyCase> {};

// 7 x 3 pixels, top-down; each level is the sample's top 8 bits.
TEST_P(AviGreyFourCc, LevelsAreTheSamplesTopBits) {
  const GreyCase& c = GetParam();
  constexpr int kWidth = 7;
  constexpr int kHeight = 3;
  const std::size_t stride = c.paddedRows ? 16 : 2 * kWidth;
  const auto sample = [&](int x, int row) {
    return static_cast<uint32_t>((x * 5077 + row * 30011 + 1) % (1u << c.depth));
  };
  std::vector<uint8_t> frame(stride * kHeight, 0);
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      frame[row * stride + 2 * x] = static_cast<uint8_t>(sample(x, row));
      frame[row * stride + 2 * x + 1] = static_cast<uint8_t>(sample(x, row) >> 8);
    }
  }
  AVISTREAMINFOA info = VideoStreamInfo(kWidth, kHeight, 25000);
  info.fccHandler = c.code;
  BITMAPINFOHEADER format = DibFormat(kWidth, kHeight, 16);
  format.biCompression = c.code;
  format.biSizeImage = static_cast<uint32_t>(frame.size());
  const std::string path = PathOf(std::string(c.name) + ".avi");
  ASSERT_TRUE(WriteAvi(path, info, format, {frame}));

  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), 1u);
  for (int row = 0; row < kHeight; ++row) {
    const uint8_t* bgr = back.frames[0].data() + (kHeight - 1 - row) * Bitmap24Stride(kWidth);
    for (int x = 0; x < kWidth; ++x) {
      const auto level = static_cast<uint8_t>(sample(x, row) >> (c.depth - 8));
      SCOPED_TRACE("row " + std::to_string(row) + " x " + std::to_string(x));
      EXPECT_EQ(bgr[3 * x], level);
      EXPECT_EQ(bgr[3 * x + 1], level);
      EXPECT_EQ(bgr[3 * x + 2], level);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, AviGreyFourCc, testing::ValuesIn(kGreyCases),
                         [](const testing::TestParamInfo<GreyCase>& info) {
                           return std::string(info.param.name);
                         });

// Mono cameras write 8-bit bitmaps without a colour table: each index is
// its grey level. A 4-bit one without its table stays black.
class AviBitmapWithoutTable : public AviTempDir {};

TEST_F(AviBitmapWithoutTable, EightBitIsGreyFourBitBlack) {
  constexpr int kWidth = 5;
  constexpr int kHeight = 2;
  const std::vector<uint8_t> rows = {0, 1, 127, 200, 255, 0, 0, 0,
                                     9, 8, 7,   6,   5,   0, 0, 0};
  const BITMAPINFOHEADER format = DibFormat(kWidth, kHeight, 8);
  const std::string path = PathOf("grey8.avi");
  ASSERT_TRUE(WriteAvi(path, VideoStreamInfo(kWidth, kHeight, 25000), format, {rows}));

  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), 1u);
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* pixel = back.frames[0].data() + row * Bitmap24Stride(kWidth) + 3 * x;
      const uint8_t level = rows[8 * row + x];
      EXPECT_EQ(pixel[0], level);
      EXPECT_EQ(pixel[1], level);
      EXPECT_EQ(pixel[2], level);
    }
  }

  const std::vector<uint8_t> nibbles = {0x12, 0x3F, 0xF0, 0, 0x12, 0x3F, 0xF0, 0};
  const std::string fourBit = PathOf("grey4.avi");
  ASSERT_TRUE(WriteAvi(fourBit, VideoStreamInfo(kWidth, kHeight, 25000),
                       DibFormat(kWidth, kHeight, 4), {nibbles}));
  const ReadBack black = ReadAvi(fourBit);
  ASSERT_TRUE(black.ok);
  ASSERT_EQ(black.frames.size(), 1u);
  EXPECT_TRUE(std::ranges::all_of(black.frames[0], [](uint8_t b) { return b == 0; }));
}

struct BayerCase {
  const char* code;  // its four characters
  const char* pattern;  // the colours of the top line's first two samples, then the next line's
  unsigned bits;
  bool packed;
};

const BayerCase kBayerCases[] = {
    {"BA81", "BGGR", 8, false},  {"GBRG", "GBRG", 8, false},  {"GRBG", "GRBG", 8, false},
    {"RGGB", "RGGB", 8, false},  {"BG10", "BGGR", 10, false}, {"GB10", "GBRG", 10, false},
    {"BA10", "GRBG", 10, false}, {"RG10", "RGGB", 10, false}, {"BG12", "BGGR", 12, false},
    {"GB12", "GBRG", 12, false}, {"BA12", "GRBG", 12, false}, {"RG12", "RGGB", 12, false},
    {"BYR2", "BGGR", 16, false}, {"GB16", "GBRG", 16, false}, {"GR16", "GRBG", 16, false},
    {"RG16", "RGGB", 16, false}, {"pBAA", "BGGR", 10, true},  {"pGAA", "GBRG", 10, true},
    {"pgAA", "GRBG", 10, true},  {"pRAA", "RGGB", 10, true},  {"pBCC", "BGGR", 12, true},
    {"pGCC", "GBRG", 12, true},  {"pgCC", "GRBG", 12, true},  {"pRCC", "RGGB", 12, true},
};

std::ostream& operator<<(std::ostream& out, const BayerCase& c) { return out << c.code; }

class AviBayerFourCc : public AviTempDir, public testing::WithParamInterface<BayerCase> {};

// A top-down mosaic of 9 x 9 samples: the top four lines of one colour, the
// rest of another. Away from where they meet, the demosaiced picture is
// exactly those colours; a wrong pattern or row order mixes their
// channels.
TEST_P(AviBayerFourCc, FlatColoursComeBackExactly) {
  const BayerCase& c = GetParam();
  constexpr int kSize = 9;
  const Rgb top{200, 120, 30};
  const Rgb bottom{40, 90, 230};
  const auto channel = [&](int x, int y) {
    const Rgb& colour = y < 4 ? top : bottom;
    switch (c.pattern[2 * (y % 2) + x % 2]) {
      case 'R':
        return colour.red;
      case 'G':
        return colour.green;
      default:
        return colour.blue;
    }
  };
  std::vector<uint8_t> frame;
  for (int y = 0; y < kSize; ++y) {
    std::vector<uint32_t> samples;
    for (int x = 0; x < kSize; ++x) {
      // Low bits below the 8 that are kept, one value a colour so that the
      // picture stays flat, and misplaced ones show.
      const int value = channel(x, y);
      const uint32_t low = static_cast<uint32_t>(value % 3 + 1) % (1u << (c.bits - 8));
      samples.push_back(static_cast<uint32_t>(value) << (c.bits - 8) | low);
    }
    std::vector<uint8_t> row;
    if (c.bits == 8) {
      row.assign(samples.begin(), samples.end());
    } else if (!c.packed) {
      for (const uint32_t v : samples) row.insert(row.end(), {uint8_t(v), uint8_t(v >> 8)});
    } else {
      const int group = c.bits == 10 ? 4 : 2;
      samples.resize((kSize + group - 1) / group * group, 0);
      for (std::size_t g = 0; g < samples.size(); g += group) {
        uint8_t low = 0;
        for (int i = 0; i < group; ++i) {
          const uint32_t v = samples[g + i];
          row.push_back(static_cast<uint8_t>(v >> (c.bits - 8)));
          low |= static_cast<uint8_t>((v & ((1u << (c.bits - 8)) - 1)) << ((c.bits - 8) * i));
        }
        row.push_back(low);
      }
    }
    frame.insert(frame.end(), row.begin(), row.end());
  }
  const uint32_t code = MakeFourCc(c.code[0], c.code[1], c.code[2], c.code[3]);
  AVISTREAMINFOA info = VideoStreamInfo(kSize, kSize, 25000);
  info.fccHandler = code;
  BITMAPINFOHEADER format = DibFormat(kSize, kSize, c.bits == 8 ? 8 : 16);
  format.biCompression = code;
  format.biSizeImage = static_cast<uint32_t>(frame.size());
  const std::string path = PathOf("bayer.avi");
  ASSERT_TRUE(WriteAvi(path, info, format, {frame}));

  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), 1u);
  for (const int y : {0, 1, 6, 7, 8}) {
    const Rgb& want = y < 4 ? top : bottom;
    const uint8_t* bgr = back.frames[0].data() + (kSize - 1 - y) * Bitmap24Stride(kSize);
    for (int x = 0; x < kSize; ++x) {
      SCOPED_TRACE("line " + std::to_string(y) + " x " + std::to_string(x));
      EXPECT_EQ(bgr[3 * x], want.blue);
      EXPECT_EQ(bgr[3 * x + 1], want.green);
      EXPECT_EQ(bgr[3 * x + 2], want.red);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, AviBayerFourCc, testing::ValuesIn(kBayerCases),
                         [](const testing::TestParamInfo<BayerCase>& info) {
                           std::string name = info.param.code;
                           // Codes that differ in case alone need names that differ otherwise.
                           for (char& ch : name) {
                             if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                           }
                           return name + "_" + info.param.pattern;
                         });

}  // namespace
