// The vector demosaic rows against their plain references: random rows of
// every width parity, every row colouring and every sample depth.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "frame/bayer_demosaic_rows.h"
#include "frame/cpu_features.h"

namespace {

using BayerRow = void (*)(BayerRowColours, unsigned, const BayerRowWindow&, std::size_t, uint8_t*);

// Pairs a plain row function with the AVX2 one that must give the same bytes.
struct DemosaicRow {
  const char* name;
  BayerRow plain;
  BayerRow fast;
};

void PrintTo(const DemosaicRow& row, std::ostream* os) { *os << row.name; }

const DemosaicRow kRows[] = {
    {"Malvar", DemosaicMalvarRowPlain, DemosaicMalvarRowAvx2},
    {"Bilinear", DemosaicBilinearRowPlain, DemosaicBilinearRowAvx2},
};

// The four combinations of greenFirst and redRow, one for each row colouring a Bayer pattern can
// have.
constexpr BayerRowColours kColourings[] = {
    {false, false}, {false, true}, {true, false}, {true, true}};

class DemosaicRowTest : public testing::TestWithParam<DemosaicRow> {
 protected:
  // A skip in SetUp keeps the test body from running, so the AVX2 functions are not called on a
  // processor that would fault on their instructions.
  void SetUp() override {
    if (!CpuHasAvx2()) GTEST_SKIP() << "this processor lacks Avx2";
  }
};

INSTANTIATE_TEST_SUITE_P(Rows, DemosaicRowTest, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Five rows of random bytes, each in a buffer of its own that ends where
// the row ends, starting `offset` bytes into it; 16-bit words get random
// bits above the sample too.
struct RandomRows {
  // The window points into the buffers' own storage. Resizing a buffer or copying the struct would
  // leave it pointing at other memory, so tests change the bytes in place.
  RandomRows(std::mt19937& random, std::size_t rowBytes, std::size_t offset) {
    for (auto& buffer : buffers) {
      buffer.resize(offset + rowBytes);
      for (auto& b : buffer) b = static_cast<uint8_t>(random());
    }
    for (std::size_t i = 0; i < 5; ++i) window.rows[i] = buffers[i].data() + offset;
    // Row 2 is the one being converted; its partner is the row directly above or below it.
    window.partner = window.rows[random() % 2 == 0 ? 1 : 3];
  }
  std::array<std::vector<uint8_t>, 5> buffers;
  BayerRowWindow window;
};

TEST_P(DemosaicRowTest, RandomRowsMatchPlain) {
  std::mt19937 random(21);
  for (const unsigned bits : {8u, 10u, 12u}) {
    const std::size_t bytesPerSample = bits == 8 ? 1 : 2;
    for (const BayerRowColours colours : kColourings) {
      for (int trial = 0; trial < 200; ++trial) {
        // The first 40 trials take the widths 1 to 40 in turn, so short rows and the tails after
        // full vectors are covered for certain; later trials draw from 1 to 300.
        const std::size_t width = trial < 40 ? trial + 1 : 1 + random() % 300;
        RandomRows rows(random, bytesPerSample * width, random() % 32);
        rows.window.edgeRow = trial % 3 == 0;
        const std::size_t outOffset = random() % 32;
        // The bytes before outOffset keep the fill value and are compared too, so a write ahead of
        // the row shows up. The row ends at the buffer's end, which leaves no slack for a vector
        // store that runs over.
        std::vector<uint8_t> plain(outOffset + 3 * width, 0xEE);
        std::vector<uint8_t> fast(plain);
        GetParam().plain(colours, bits, rows.window, width, plain.data() + outOffset);
        GetParam().fast(colours, bits, rows.window, width, fast.data() + outOffset);
        ASSERT_EQ(plain, fast) << bits << " bits, green first " << colours.greenFirst
                               << ", red row " << colours.redRow << ", width " << width
                               << ", edge row " << rows.window.edgeRow;
      }
    }
  }
}

TEST_P(DemosaicRowTest, ExtremeSamplesMatchPlain) {
  // Rows of only the smallest and largest samples drive the kernels'
  // negative lobes and their sums to both ends of the range.
  std::mt19937 random(4);
  for (const unsigned bits : {8u, 10u, 12u}) {
    const std::size_t bytesPerSample = bits == 8 ? 1 : 2;
    const unsigned top = (1u << bits) - 1;
    for (const BayerRowColours colours : kColourings) {
      for (int trial = 0; trial < 100; ++trial) {
        const std::size_t width = 16 + random() % 80;
        RandomRows rows(random, bytesPerSample * width, 0);
        // Overwrites the random bytes in place, high byte first for two-byte samples. The sizes
        // stay as they were, so the window's pointers remain valid.
        for (auto& buffer : rows.buffers) {
          for (std::size_t x = 0; x < width; ++x) {
            const unsigned sample = random() % 2 == 0 ? 0 : top;
            if (bytesPerSample == 1) {
              buffer[x] = static_cast<uint8_t>(sample);
            } else {
              buffer[2 * x] = static_cast<uint8_t>(sample >> 8);
              buffer[2 * x + 1] = static_cast<uint8_t>(sample);
            }
          }
        }
        std::vector<uint8_t> plain(3 * width);
        std::vector<uint8_t> fast(3 * width);
        GetParam().plain(colours, bits, rows.window, width, plain.data());
        GetParam().fast(colours, bits, rows.window, width, fast.data());
        ASSERT_EQ(plain, fast) << bits << " bits, width " << width;
      }
    }
  }
}

// An index outside the row is reflected back into it with its parity kept, so the sample read
// there has the same filter colour. Sizes start at 2, because a single sample cannot stand in for
// both parities.
TEST(MirroredIndexTest, KeepsTheColourOfEveryIndex) {
  for (std::size_t n = 2; n < 9; ++n) {
    for (std::ptrdiff_t i = -2; i < static_cast<std::ptrdiff_t>(n) + 2; ++i) {
      const std::size_t read = MirroredIndex(i, n);
      ASSERT_LT(read, n);
      // In C++ the remainder of a negative number is negative, so 2 is added before the second
      // modulus: -1 gives (-1 + 2) % 2 = 1.
      EXPECT_EQ((i % 2 + 2) % 2, static_cast<std::ptrdiff_t>(read % 2)) << i << " of " << n;
      if (i >= 0 && i < static_cast<std::ptrdiff_t>(n)) {
        EXPECT_EQ(read, static_cast<std::size_t>(i));
      }
    }
  }
  EXPECT_EQ(MirroredIndex(-1, 5), 1u);
  // Reflected about the last index, 4: two steps beyond it becomes two steps before it.
  EXPECT_EQ(MirroredIndex(6, 5), 2u);
  EXPECT_EQ(MirroredIndex(-2, 1), 0u);
}

TEST(BlockPartnerTest, PairsEvenLinesAndTheLastTwoOfAnOddCount) {
  EXPECT_EQ(BlockPartner(0, 6), 1u);
  EXPECT_EQ(BlockPartner(5, 6), 4u);
  EXPECT_EQ(BlockPartner(2, 7), 3u);
  EXPECT_EQ(BlockPartner(5, 7), 6u);
  EXPECT_EQ(BlockPartner(6, 7), 5u);
  EXPECT_EQ(BlockPartner(0, 1), 0u);
}

}  // namespace
