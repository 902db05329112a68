// The fast paths against their plain references: every input of the pixel
// conversions, and random rows through the row functions.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "frame/cpu_features.h"
#include "frame/frm_decode_rows.h"
#include "frame/frm_encode_rows.h"
#include "frame/frm_picture_encode.h"
#include "frame/picture_type.h"
#include "frame/rgb_to_yuv_tables.h"

namespace {

constexpr PictureType kAllTypes[] = {
    PictureType::kUyvy8,  PictureType::kRgb565, PictureType::kRaw8,    PictureType::kYuy2_8,
    PictureType::kYvyu8,  PictureType::kVyuy8,  PictureType::kRaw10,   PictureType::kRaw12,
    PictureType::kUyvy16, PictureType::kVyuy16, PictureType::kYuy2_16,
};

constexpr Yuv422Order kOrders[] = {Yuv422Order::kUyvy, Yuv422Order::kYuy2, Yuv422Order::kYvyu,
                                   Yuv422Order::kVyuy};

using Yuv422RowDecoder = void (*)(Yuv422Order, std::span<const uint8_t>, uint8_t*, std::size_t);

// The fast 4:2:2 row decoders, each checked against the plain one.
struct Yuv422Path {
  const char* name;
  Yuv422RowDecoder decode;
  bool (*supported)();
};

void PrintTo(const Yuv422Path& path, std::ostream* os) { *os << path.name; }

const Yuv422Path kYuv422Paths[] = {
    {"Table", DecodeYuv422RowTable, [] { return true; }},
    {"Avx2", DecodeYuv422RowAvx2, CpuHasAvx2},
};

class Yuv422PathTest : public testing::TestWithParam<Yuv422Path> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << "this processor lacks " << GetParam().name;
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, Yuv422PathTest, testing::ValuesIn(kYuv422Paths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Yuv422PathTest, MatchesPlainForAllTriples) {
  // One UYVY row per (U, V) whose groups all share that chroma, so its 256
  // pixels take every Y with exactly this U and V. A group beyond the row
  // gives the last pair a next group, as inside a row. The row is decoded
  // whole and again in pieces of sixteen pixels, the short steps a vector
  // row may take at a row's end.
  constexpr std::size_t kPiece = 16;
  std::vector<uint8_t> row(516);
  std::vector<uint8_t> plain(768);
  std::vector<uint8_t> fast(768);
  std::vector<uint8_t> pieces(768);
  std::size_t mismatches = 0;
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      for (int p = 0; p < 129; ++p) {
        row[4 * p] = static_cast<uint8_t>(u);
        row[4 * p + 1] = static_cast<uint8_t>(2 * p);
        row[4 * p + 2] = static_cast<uint8_t>(v);
        row[4 * p + 3] = static_cast<uint8_t>(2 * p + 1);
      }
      DecodeYuv422RowPlain(Yuv422Order::kUyvy, row, plain.data(), 256);
      GetParam().decode(Yuv422Order::kUyvy, row, fast.data(), 256);
      for (std::size_t x = 0; x < 256; x += kPiece) {
        GetParam().decode(Yuv422Order::kUyvy, std::span(row).subspan(2 * x, 2 * kPiece + 4),
                          pieces.data() + 3 * x, kPiece);
      }
      if (plain != fast || plain != pieces) {
        if (++mismatches <= 5) ADD_FAILURE() << "U " << u << " V " << v;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(ExhaustiveTest, RgbToYuvTablesMatchPlainForAllTriples) {
  const RgbToYuvTables& tables = GetRgbToYuvTables();
  std::size_t mismatches = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const auto red = static_cast<uint8_t>(r);
        const auto green = static_cast<uint8_t>(g);
        const auto blue = static_cast<uint8_t>(b);
        const Yuv plain = RgbToYuv(red, green, blue);
        if (tables.Convert(red, green, blue) != plain || tables.Luma(red, green, blue) != plain.y) {
          if (++mismatches <= 5) ADD_FAILURE() << "RGB " << r << " " << g << " " << b;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST_P(Yuv422PathTest, RandomRowsMatchPlain) {
  std::mt19937 random(2024);
  for (Yuv422Order order : kOrders) {
    for (int trial = 0; trial < 300; ++trial) {
      const std::size_t width = trial < 4 ? trial + 1 : 1 + random() % 97;
      const std::size_t rowBytes = 4 * ((width + 1) / 2);
      // Sometimes fewer bytes than the row needs, sometimes more; starts at
      // odd offsets.
      const std::size_t available = trial % 5 == 0   ? random() % (rowBytes + 1)
                                    : trial % 5 == 1 ? rowBytes + random() % 9
                                                     : rowBytes;
      const std::size_t start = random() % 4;
      const std::vector<uint8_t> buffer = RandomBytes(random, start + available);
      const std::span<const uint8_t> source = std::span(buffer).subspan(start);
      std::vector<uint8_t> plain(3 * width + 1, 0xEE);
      std::vector<uint8_t> fast(3 * width + 1, 0xEE);
      DecodeYuv422RowPlain(order, source, plain.data() + 1, width);
      GetParam().decode(order, source, fast.data() + 1, width);
      ASSERT_EQ(plain, fast) << "order " << static_cast<int>(order) << " width " << width
                             << " bytes " << available;
    }
  }
}

TEST_P(Yuv422PathTest, EveryWidthAndAlignmentStaysInBounds) {
  // Buffers of the exact size, so the sanitizer build catches a vector load
  // or store past either end; every offset within a 32-byte vector.
  std::mt19937 random(5);
  for (Yuv422Order order : kOrders) {
    for (std::size_t width = 1; width <= 70; ++width) {
      const std::size_t rowBytes = 4 * ((width + 1) / 2);
      for (std::size_t available : {rowBytes - 1, rowBytes, rowBytes + 4}) {
        for (std::size_t offset = 0; offset < 32; ++offset) {
          const std::vector<uint8_t> buffer = RandomBytes(random, offset + available);
          const std::span<const uint8_t> source = std::span(buffer).subspan(offset);
          const std::size_t outOffset = (7 * offset) % 32;
          std::vector<uint8_t> plain(outOffset + 3 * width, 0xEE);
          std::vector<uint8_t> fast(plain);
          DecodeYuv422RowPlain(order, source, plain.data() + outOffset, width);
          GetParam().decode(order, source, fast.data() + outOffset, width);
          ASSERT_EQ(plain, fast) << "order " << static_cast<int>(order) << " width " << width
                                 << " bytes " << available << " offset " << offset;
        }
      }
    }
  }
}

using RowDecoder = void (*)(std::span<const uint8_t>, uint8_t*, std::size_t);

// The rows without colour conversion: each vector row against its plain
// one, with the bytes per pixel of its source.
struct DirectRow {
  const char* name;
  RowDecoder plain;
  RowDecoder fast;
  std::size_t bytesPerPixel;
};

void PrintTo(const DirectRow& row, std::ostream* os) { *os << row.name; }

const DirectRow kDirectRows[] = {
    {"Rgb565", DecodeRgb565RowPlain, DecodeRgb565RowAvx2, 2},
    {"Raw8", DecodeRaw8RowPlain, DecodeRaw8RowAvx2, 1},
    {"Raw10", [](auto s, auto b, auto w) { DecodeRaw16RowPlain(2, s, b, w); },
     [](auto s, auto b, auto w) { DecodeRaw16RowAvx2(2, s, b, w); }, 2},
    {"Raw12", [](auto s, auto b, auto w) { DecodeRaw16RowPlain(4, s, b, w); },
     [](auto s, auto b, auto w) { DecodeRaw16RowAvx2(4, s, b, w); }, 2},
};

class DirectRowTest : public testing::TestWithParam<DirectRow> {
 protected:
  void SetUp() override {
    if (!CpuHasAvx2()) GTEST_SKIP() << "this processor lacks Avx2";
  }
};

INSTANTIATE_TEST_SUITE_P(Rows, DirectRowTest, testing::ValuesIn(kDirectRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DirectRowTest, MatchesPlainForEverySample) {
  // One row holding every byte or every 16-bit word once.
  const DirectRow& row = GetParam();
  const std::size_t width = row.bytesPerPixel == 1 ? 256 : 65536;
  std::vector<uint8_t> source(width * row.bytesPerPixel);
  for (std::size_t x = 0; x < width; ++x) {
    if (row.bytesPerPixel == 1) {
      source[x] = static_cast<uint8_t>(x);
    } else {
      source[2 * x] = static_cast<uint8_t>(x >> 8);
      source[2 * x + 1] = static_cast<uint8_t>(x);
    }
  }
  std::vector<uint8_t> plain(3 * width);
  std::vector<uint8_t> fast(3 * width);
  row.plain(source, plain.data(), width);
  row.fast(source, fast.data(), width);
  EXPECT_EQ(plain, fast);
}

TEST_P(DirectRowTest, EveryWidthAlignmentAndShortSourceMatchesPlain) {
  // Exact buffers, so the sanitizer build catches a vector load or store
  // past either end; sources shorter than the row leave black pixels.
  const DirectRow& row = GetParam();
  std::mt19937 random(7);
  for (std::size_t width = 1; width <= 70; ++width) {
    const std::size_t rowBytes = row.bytesPerPixel * width;
    for (std::size_t available : {rowBytes - 1, rowBytes, rowBytes + 3}) {
      for (std::size_t offset = 0; offset < 32; ++offset) {
        const std::vector<uint8_t> buffer = RandomBytes(random, offset + available);
        const std::span<const uint8_t> source = std::span(buffer).subspan(offset);
        const std::size_t outOffset = (5 * offset) % 32;
        std::vector<uint8_t> plain(outOffset + 3 * width, 0xEE);
        std::vector<uint8_t> fast(plain);
        row.plain(source, plain.data() + outOffset, width);
        row.fast(source, fast.data() + outOffset, width);
        ASSERT_EQ(plain, fast) << "width " << width << " bytes " << available << " offset "
                               << offset;
      }
    }
  }
}

using RowEncoder = std::size_t (*)(PictureType, const uint8_t*, int32_t, uint8_t*);

// The fast row encoders, each checked against the plain one.
struct EncodePath {
  const char* name;
  RowEncoder encode;
  bool (*supported)();
};

void PrintTo(const EncodePath& path, std::ostream* os) { *os << path.name; }

const EncodePath kEncodePaths[] = {
    {"Table", EncodeFrmRowTable, [] { return true; }},
    {"Avx2", EncodeFrmRowAvx2, CpuHasAvx2},
};

class EncodePathTest : public testing::TestWithParam<EncodePath> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << "this processor lacks " << GetParam().name;
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, EncodePathTest, testing::ValuesIn(kEncodePaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EncodePathTest, MatchesPlainForAllTriples) {
  // Per (R, G) two UYVY rows of every B: ascending, then with the pixels of
  // each pair swapped, so that every B is once the first pixel of a pair
  // (the one that gives the chroma). The ascending row also as the types
  // of one sample per pixel.
  std::vector<uint8_t> bgr(3 * 256);
  std::vector<uint8_t> plain(512);
  std::vector<uint8_t> fast(512);
  std::size_t mismatches = 0;
  const auto compare = [&](PictureType type, int r, int g) {
    EncodeFrmRowPlain(type, bgr.data(), 256, plain.data());
    GetParam().encode(type, bgr.data(), 256, fast.data());
    if (plain != fast) {
      if (++mismatches <= 5) {
        ADD_FAILURE() << "type " << static_cast<int>(type) << " R " << r << " G " << g;
      }
    }
  };
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int swap = 0; swap < 2; ++swap) {
        for (int x = 0; x < 256; ++x) {
          bgr[3 * x] = static_cast<uint8_t>(x ^ swap);
          bgr[3 * x + 1] = static_cast<uint8_t>(g);
          bgr[3 * x + 2] = static_cast<uint8_t>(r);
        }
        compare(PictureType::kUyvy8, r, g);
        if (swap == 0) {
          for (const PictureType type :
               {PictureType::kRaw8, PictureType::kRaw10, PictureType::kRgb565}) {
            compare(type, r, g);
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// Pixels whose luma or U in thousandths is a whole number, where the
// reference's doubles may land just below it; greys are all such pixels.
std::vector<uint8_t> WholeSumPixel(std::mt19937& random) {
  for (;;) {
    const int r = static_cast<int>(random() % 256);
    const int g = static_cast<int>(random() % 256);
    const int grey = static_cast<int>(random() % 256);
    const int kind = static_cast<int>(random() % 4);
    if (kind == 0)
      return {static_cast<uint8_t>(grey), static_cast<uint8_t>(grey), static_cast<uint8_t>(grey)};
    for (int b = 0; b < 256; ++b) {
      const int luma = 299 * r + 587 * g + 114 * b;
      const int u = 500 * b - 331 * g - 169 * r;
      if ((kind == 1 && luma % 1000 == 0) || (kind >= 2 && u % 1000 == 0)) {
        return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
      }
    }
  }
}

TEST_P(EncodePathTest, WholeSumPixelsMatchPlain) {
  // Rows of such pixels, dense or among random ones, at every position of a
  // vector.
  std::mt19937 random(12);
  for (const PictureType type : {PictureType::kUyvy8, PictureType::kRaw8, PictureType::kRaw12}) {
    for (int trial = 0; trial < 400; ++trial) {
      const auto width = static_cast<int32_t>(16 + random() % 80);
      const unsigned share = trial % 4;  // in quarters: 0 means all
      std::vector<uint8_t> bgr;
      for (int32_t x = 0; x < width; ++x) {
        const std::vector<uint8_t> pixel =
            share == 0 || random() % 4 < share ? WholeSumPixel(random) : RandomBytes(random, 3);
        bgr.insert(bgr.end(), pixel.begin(), pixel.end());
      }
      std::vector<uint8_t> plain(4 * static_cast<std::size_t>(width) + 4, 0xEE);
      std::vector<uint8_t> fast(plain);
      EncodeFrmRowPlain(type, bgr.data(), width, plain.data());
      GetParam().encode(type, bgr.data(), width, fast.data());
      ASSERT_EQ(plain, fast) << "type " << static_cast<int>(type) << " trial " << trial;
    }
  }
}

TEST_P(EncodePathTest, RandomRowsMatchPlain) {
  std::mt19937 random(99);
  for (const PictureType type : kAllTypes) {
    for (int trial = 0; trial < 300; ++trial) {
      const auto width = static_cast<int32_t>(trial < 4 ? trial + 1 : 1 + random() % 97);
      const std::size_t start = random() % 4;
      const std::vector<uint8_t> buffer =
          RandomBytes(random, start + 3 * static_cast<std::size_t>(width));
      std::vector<uint8_t> plain(4 * static_cast<std::size_t>(width) + 5, 0xEE);
      std::vector<uint8_t> fast(plain);
      const std::size_t plainBytes =
          EncodeFrmRowPlain(type, buffer.data() + start, width, plain.data() + 1);
      const std::size_t fastBytes =
          GetParam().encode(type, buffer.data() + start, width, fast.data() + 1);
      EXPECT_EQ(plainBytes, fastBytes);
      ASSERT_EQ(plain, fast) << "type " << static_cast<int>(type) << " width " << width;
    }
  }
}

TEST_P(EncodePathTest, EveryWidthAndAlignmentStaysInBounds) {
  // As for the decoders: exact buffers, every offset within a vector.
  std::mt19937 random(6);
  for (const PictureType type : kAllTypes) {
    for (int32_t width = 1; width <= 70; ++width) {
      const std::size_t rowBytes = FrmRowBytes(type, width);
      for (std::size_t offset = 0; offset < 32; ++offset) {
        const std::vector<uint8_t> buffer =
            RandomBytes(random, offset + 3 * static_cast<std::size_t>(width));
        const std::size_t outOffset = (7 * offset) % 32;
        std::vector<uint8_t> plain(outOffset + rowBytes, 0xEE);
        std::vector<uint8_t> fast(plain);
        EXPECT_EQ(EncodeFrmRowPlain(type, buffer.data() + offset, width, plain.data() + outOffset),
                  rowBytes);
        EXPECT_EQ(GetParam().encode(type, buffer.data() + offset, width, fast.data() + outOffset),
                  rowBytes);
        ASSERT_EQ(plain, fast) << "type " << static_cast<int>(type) << " width " << width
                               << " offset " << offset;
      }
    }
  }
}

}  // namespace
