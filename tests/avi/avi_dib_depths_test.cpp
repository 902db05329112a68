// Uncompressed streams of other depths than 24 bits, in formats ffmpeg does
// not write: each pixel delivered in 24-bit as its colour table or its
// fields widened by bit replication say, at an odd width whose rows are
// padded, in either row order.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/avi/avi_test_support.h"
#include "tests/support/riff_builder.h"

namespace {

using torvex_test::AppendHeaderList;
using torvex_test::InfoHeaderBytes;
using torvex_test::RiffBuilder;
using torvex_test::SketchStream;
using torvex_test::VideoHeader;

constexpr uint32_t kBiBitfields = 3;
constexpr int kWidth = 5;

struct Bgr {
  uint8_t blue, green, red;
};

struct DepthCase {
  const char* name;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t colours;            // biClrUsed
  std::vector<uint8_t> extra;  // masks or colour table after the header
  std::vector<uint8_t> row;    // one row of 5 pixels, unpadded
  std::array<Bgr, kWidth> wanted;
};

std::vector<uint8_t> Le32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  for (const uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

std::vector<uint8_t> Le16s(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> bytes;
  for (const uint16_t v : values) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

// Colour i of a table: blue 10 i, green 10 i + 1, red 10 i + 2.
std::vector<uint8_t> Table(int colours) {
  std::vector<uint8_t> table;
  for (int i = 0; i < colours; ++i) {
    table.insert(table.end(), {static_cast<uint8_t>(10 * i), static_cast<uint8_t>(10 * i + 1),
                               static_cast<uint8_t>(10 * i + 2), 0xEE});
  }
  return table;
}

constexpr Bgr Colour(int i) {
  return {static_cast<uint8_t>(10 * i), static_cast<uint8_t>(10 * i + 1),
          static_cast<uint8_t>(10 * i + 2)};
}

const DepthCase kCases[] = {
    // The first pixel in the highest bits.
    {"one_bit",
     1,
     0,
     0,
     Table(2),
     {0b10110000},
     {Colour(1), Colour(0), Colour(1), Colour(1), Colour(0)}},
    {"four_bit",
     4,
     0,
     0,
     Table(16),
     {0xF0, 0x3A, 0x50},
     {Colour(15), Colour(0), Colour(3), Colour(10), Colour(5)}},
    // Three colours used: an index past them is black.
    {"eight_bit_short_table",
     8,
     0,
     3,
     Table(3),
     {2, 0, 7, 1, 255},
     {Colour(2), Colour(0), Bgr{}, Colour(1), Bgr{}}},
    // 5-5-5 with blue in the low bits; the top bit is no colour.
    {"rgb555",
     16,
     0,
     0,
     {},
     Le16s({0x7FFF, 0x4210, 0x001F, 0x03E0, 0x8000}),
     {Bgr{255, 255, 255}, Bgr{0x84, 0x84, 0x84}, Bgr{255, 0, 0}, Bgr{0, 255, 0}, Bgr{}}},
    {"rgb565_bitfields",
     16,
     kBiBitfields,
     0,
     Le32s({0xF800, 0x07E0, 0x001F}),
     Le16s({0xFFFF, 0x8410, 0x07E0, 0x0020, 0x0801}),
     {Bgr{255, 255, 255}, Bgr{0x84, 0x82, 0x84}, Bgr{0, 255, 0}, Bgr{0, 4, 0}, Bgr{8, 0, 8}}},
    // The fourth byte dropped.
    {"bgrx",
     32,
     0,
     0,
     {},
     Le32s({0xFF010203, 0x00FFFFFF, 0x12345678, 0x80000000, 0x00000080}),
     {Bgr{3, 2, 1}, Bgr{255, 255, 255}, Bgr{0x78, 0x56, 0x34}, Bgr{}, Bgr{0x80, 0, 0}}},
    // Fields of 10 bits keep their top 8.
    {"ten_bit_bitfields",
     32,
     kBiBitfields,
     0,
     Le32s({0x3FF00000, 0x000FFC00, 0x000003FF}),
     Le32s({0x3FFFFFFF, 0x20080200, 0x000003FF, 0x00000003, 0xC0000000}),
     {Bgr{255, 255, 255}, Bgr{0x80, 0x80, 0x80}, Bgr{255, 0, 0}, Bgr{0, 0, 0}, Bgr{}}},
};

std::ostream& operator<<(std::ostream& out, const DepthCase& c) { return out << c.name; }

class AviDibDepths : public AviTempDir, public testing::WithParamInterface<DepthCase> {};

// Two rows: the case's row and the same row with its pixels reversed, in
// file order; the file's first row is the bottom line unless `topDown`.
TEST_P(AviDibDepths, PixelsAsTheirTableOrFieldsSay) {
  const DepthCase& c = GetParam();
  const std::size_t stride = (kWidth * c.bitCount + 31) / 32 * 4;
  ASSERT_LE(c.row.size(), stride);
  // Reversing whole pixels needs whole bytes; the palettised rows repeat.
  const bool reversible = c.bitCount >= 8;
  std::vector<uint8_t> second = c.row;
  std::array<Bgr, kWidth> secondWanted = c.wanted;
  if (reversible) {
    const std::size_t bytes = c.bitCount / 8u;
    for (int x = 0; x < kWidth; ++x) {
      std::copy_n(c.row.begin() + (kWidth - 1 - x) * bytes, bytes, second.begin() + x * bytes);
      secondWanted[x] = c.wanted[kWidth - 1 - x];
    }
  }
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    std::vector<uint8_t> rows(2 * stride, 0xA5);  // the padding holds no pixel
    std::copy(c.row.begin(), c.row.end(), rows.begin());
    std::copy(second.begin(), second.end(), rows.begin() + stride);
    std::vector<SketchStream> streams(1);
    streams[0].header = VideoHeader(1);
    streams[0].format =
        InfoHeaderBytes(kWidth, topDown ? -2 : 2, c.bitCount, c.compression, c.colours);
    streams[0].format.insert(streams[0].format.end(), c.extra.begin(), c.extra.end());
    RiffBuilder riff;
    riff.BeginList("RIFF", "AVI ");
    AppendHeaderList(riff, streams);
    riff.BeginList("LIST", "movi");
    riff.Chunk("00db", rows);
    riff.End();
    riff.End();
    const std::string path = PathOf(std::string(c.name) + ".avi");
    WriteBytes(path, riff.Data());

    const ReadBack back = ReadAvi(path);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.frames.size(), 1u);
    EXPECT_EQ(back.header.biBitCount, 24);
    EXPECT_EQ(back.header.biHeight, 2);
    const std::vector<uint8_t>& frame = back.frames[0];
    ASSERT_EQ(frame.size(), 2 * Bitmap24Stride(kWidth));
    // Bottom line first in the delivered frame.
    const std::array<Bgr, kWidth>* lines[2] = {&c.wanted, &secondWanted};
    if (topDown) std::swap(lines[0], lines[1]);
    for (int line = 0; line < 2; ++line) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* pixel = frame.data() + line * Bitmap24Stride(kWidth) + 3 * x;
        const Bgr& want = (*lines[line])[x];
        EXPECT_EQ(pixel[0], want.blue) << "line " << line << " x " << x;
        EXPECT_EQ(pixel[1], want.green) << "line " << line << " x " << x;
        EXPECT_EQ(pixel[2], want.red) << "line " << line << " x " << x;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, AviDibDepths, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
