// Mosaic pictures through both demosaic methods and back, over every
// pattern and sample depth; the bilinear method against ffmpeg's.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame/bayer_picture.h"
#include "frame/frm_picture_decode.h"
#include "tests/frame/frm_picture_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

// One colour filter layout at one sample depth, the parameter the MosaicTest bodies run with.
struct MosaicCase {
  BayerPattern pattern;
  PictureType type;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case with it in
// failure messages, in place of a dump of the struct's bytes. The result of PictureTypeName is
// dereferenced directly, so the type must be one that has a name.
void PrintTo(const MosaicCase& c, std::ostream* os) {
  *os << BayerPatternName(c.pattern) << " " << *PictureTypeName(static_cast<int32_t>(c.type));
}

// Crosses the four patterns with the three depths, which makes 12 runs of each MosaicTest body.
std::vector<MosaicCase> AllCases() {
  std::vector<MosaicCase> cases;
  for (const BayerPattern pattern :
       {BayerPattern::kRggb, BayerPattern::kBggr, BayerPattern::kGrbg, BayerPattern::kGbrg}) {
    for (const PictureType type : {PictureType::kRaw8, PictureType::kRaw10, PictureType::kRaw12}) {
      cases.push_back({pattern, type});
    }
  }
  return cases;
}

constexpr DemosaicMethod kMethods[] = {DemosaicMethod::kMalvar, DemosaicMethod::kBilinear};

// Any type other than RAW-8 and RAW-10 comes out as 12, so callers must pass one of the three RAW
// types.
unsigned Bits(PictureType type) {
  return type == PictureType::kRaw8 ? 8 : type == PictureType::kRaw10 ? 10 : 12;
}

// A RAW picture of width x height from samples in the type's range.
class Mosaic {
 public:
  Mosaic(PictureType type, int32_t width, int32_t height)
      : type_(type), width_(width), bytes_(FrmRowBytes(type, width) * height) {}

  // Addresses the rows as packed, with no padding between them, and does no range check: x, r and
  // sample must fit the picture and its type. The sample at (1, 2) of a picture 10 wide has index
  // 21, so a 16-bit type keeps it in bytes 42 and 43.
  void Set(int32_t x, int32_t r, unsigned sample) {
    const std::size_t at = static_cast<std::size_t>(r) * width_ + x;
    if (type_ == PictureType::kRaw8) {
      bytes_[at] = static_cast<uint8_t>(sample);
    } else {
      // Two-byte samples are stored high byte first: 0x234 becomes 0x02, 0x34.
      bytes_[2 * at] = static_cast<uint8_t>(sample >> 8);
      bytes_[2 * at + 1] = static_cast<uint8_t>(sample);
    }
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  PictureType type_;
  int32_t width_;
  std::vector<uint8_t> bytes_;
};

// Draws the samples row by row from the caller's generator, which moves on with each call. The
// fixed seeds in the tests therefore give the same pictures again only while the order of the
// calls stays the same.
Mosaic RandomMosaic(PictureType type, int32_t width, int32_t height, std::mt19937& random) {
  Mosaic mosaic(type, width, height);
  for (int32_t r = 0; r < height; ++r) {
    // The modulus is a power of two, so the remainder keeps the low bits and covers the sample
    // range evenly: 0 to 1023 for RAW-10.
    for (int32_t x = 0; x < width; ++x) mosaic.Set(x, r, random() % (1u << Bits(type)));
  }
  return mosaic;
}

// Converts the whole picture as a single band, rows 0 to height, into an output of the frame's own
// size. BandsGiveTheWholePicturesBytes uses this result as the reference for split conversions.
OutputPicture Demosaic(const MosaicCase& c, DemosaicMethod method, int32_t width, int32_t height,
                       const std::vector<uint8_t>& bytes, bool flip) {
  OutputPicture output(width, height);
  DemosaicFrmPicture(c.type, {c.pattern, method}, width, height, bytes, output.view, flip, 0,
                     static_cast<std::size_t>(height));
  return output;
}

// The colour a pixel of frame row r shows: with the flip the frame's row 0
// is the bitmap's last.
Bgr FramePixel(const OutputPicture& picture, int32_t x, int32_t r, bool flip) {
  return picture.At(x, flip ? picture.view.height - 1 - r : r);
}

class MosaicTest : public testing::TestWithParam<MosaicCase> {};

// The suffix is the pattern's name followed by 8, 10 or 12. GoogleTest needs these suffixes to be
// unique within the suite, which the pair of pattern and depth ensures.
INSTANTIATE_TEST_SUITE_P(Cases, MosaicTest, testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(BayerPatternName(info.param.pattern)) + std::to_string(Bits(info.param.type));
});

TEST_P(MosaicTest, BilinearEqualsFfmpegsBayerDecoding) {
  // libswscale's own slice threads treat every slice's edge as a picture
  // edge; one thread converts the picture whole. 16-bit mosaics hold our
  // samples shifted to the top and come out as 48-bit RGB, reduced here as
  // our grey decoding reduces a sample.
  if (!torvex_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const MosaicCase c = GetParam();
  torvex_test::TempDir dir;
  std::mt19937 random(3);
  // Odd heights end the picture on an unpaired row, and 6 x 3 is so small that much of it lies at
  // or next to an edge.
  for (const auto& [width, height] : {std::pair{38, 22}, std::pair{200, 61}, std::pair{6, 3}}) {
    const Mosaic mosaic = RandomMosaic(c.type, width, height, random);
    const unsigned bits = Bits(c.type);
    std::string samples;
    for (std::size_t i = 0; i < mosaic.Bytes().size(); i += bits == 8 ? 1 : 2) {
      if (bits == 8) {
        samples.push_back(static_cast<char>(mosaic.Bytes()[i]));
      } else {
        // Joins the big-endian bytes and moves the sample to the top of the word: the RAW-10
        // sample 0x3FF becomes 0xFFC0. The low byte is then written first, because the 16-bit
        // input format named below is little-endian.
        const unsigned word = (mosaic.Bytes()[i] << 8 | mosaic.Bytes()[i + 1]) << (16 - bits);
        samples.push_back(static_cast<char>(word & 0xFF));
        samples.push_back(static_cast<char>(word >> 8));
      }
    }
    const std::string in = dir.Path("in.raw");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffmpeg opens it. A named stream would still be open, perhaps with unwritten
    // data, when the command runs.
    std::ofstream(in, std::ios::binary) << samples;
    std::string format = "bayer_" + std::string(BayerPatternName(c.pattern));
    // The inner cast keeps the argument of tolower non-negative, since a negative char value other
    // than EOF is undefined there.
    for (char& ch : format) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    format += bits == 8 ? "8" : "16le";
    const std::string command = "ffmpeg -v error -f rawvideo -pix_fmt " + format + " -s " +
                                std::to_string(width) + "x" + std::to_string(height) + " -i " +
                                torvex_test::Quote(in) + " -vf scale=threads=1 -f rawvideo " +
                                "-pix_fmt " + (bits == 8 ? "bgr24" : "rgb48le") + " -";
    int status = 0;
    const std::string decoded = torvex_test::RunCommand(command, &status);
    ASSERT_EQ(status, 0) << command;
    // Three bytes per pixel for bgr24 and six for rgb48le. This has to be an ASSERT, because the
    // loops below index decoded up to that size.
    ASSERT_EQ(decoded.size(), std::size_t{3} * width * height * (bits == 8 ? 1 : 2));
    const OutputPicture ours =
        Demosaic(c, DemosaicMethod::kBilinear, width, height, mosaic.Bytes(), false);
    std::size_t mismatches = 0;
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t x = 0; x < width; ++x) {
        const std::size_t at = static_cast<std::size_t>(r) * width + x;
        Bgr theirs{};
        for (std::size_t ch = 0; ch < 3; ++ch) {
          // bgr24 already has our channel order. rgb48le holds red, green, blue as little-endian
          // words, so channel ch is word 2 - ch and its upper eight bits are the second byte:
          // blue, ch 0, is at offset 5 of the pixel.
          theirs[ch] = bits == 8 ? static_cast<uint8_t>(decoded[3 * at + ch])
                                 : static_cast<uint8_t>(decoded[6 * at + 2 * (2 - ch) + 1]);
        }
        // The counter goes up only for pixels that differ, and the first three are reported by
        // position; the total is checked after the loops, so a broken picture does not flood the
        // log.
        if (ours.At(x, r) != theirs && ++mismatches <= 3) {
          ADD_FAILURE() << width << "x" << height << " pixel " << x << "," << r;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u) << width << "x" << height;
  }
}

// With equal samples everywhere, interpolation has nothing to blend and must return the sample
// itself, at the picture's edges too. The plain grey decoding is then the exact reference, and
// whole buffers can be compared.
TEST_P(MosaicTest, FlatFieldGivesTheGreyDecodingsGrey) {
  const MosaicCase c = GetParam();
  // The fixed values fit in eight bits, so they are valid at each depth; the last one is the
  // largest sample of the type, 255, 1023 or 4095.
  for (const unsigned sample : {0u, 1u, 37u, 200u, (1u << Bits(c.type)) - 1}) {
    Mosaic mosaic(c.type, 21, 9);
    for (int32_t r = 0; r < 9; ++r) {
      for (int32_t x = 0; x < 21; ++x) mosaic.Set(x, r, sample);
    }
    OutputPicture grey(21, 9);
    DecodeFrmPicture(static_cast<int32_t>(c.type), 21, 9, mosaic.Bytes(), grey.view, false);
    for (const DemosaicMethod method : kMethods) {
      EXPECT_EQ(Demosaic(c, method, 21, 9, mosaic.Bytes(), false).bytes, grey.bytes)
          << DemosaicMethodName(method) << " sample " << sample;
    }
  }
}

TEST_P(MosaicTest, PureColourPatchesKeepTheirColoursAwayFromTheirEdges) {
  // Patches of 12 x 12 pixels in six colours, mosaiced as the sensor sees
  // them; inside each patch, three pixels from its edges, both methods give
  // the patch's colour.
  const MosaicCase c = GetParam();
  const Bgr colours[] = {{0, 0, 255},   {0, 255, 0},     {255, 0, 0},
                         {0, 255, 255}, {255, 255, 255}, {40, 90, 160}};
  constexpr int32_t kPatch = 12;
  // The extra column makes the width odd, 37. It has no patch of its own: colourAt clamps 36 / 12
  // = 3 to 2, so it continues the last patch, and the comparison below stops before it.
  const int32_t width = 3 * kPatch + 1;
  const int32_t height = 2 * kPatch;
  const unsigned shift = Bits(c.type) - 8;
  const auto colourAt = [&](int32_t x, int32_t r) {
    return colours[(r / kPatch) * 3 + std::min(x / kPatch, 2)];
  };
  Mosaic mosaic(c.type, width, height);
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t x = 0; x < width; ++x) {
      // BayerChannelAt takes the row before the column, and its result indexes a Bgr directly: 0
      // blue, 1 green, 2 red.
      const uint8_t value = colourAt(x, r)[BayerChannelAt(c.pattern, r, x)];
      // Sets the bits below the eight that the output keeps. The RAW-10 sample for 160 is 643,
      // which reduces to 160 again, and 255 becomes 1023, the full range of the type.
      mosaic.Set(x, r, (unsigned{value} << shift) | ((1u << shift) - 1));
    }
  }
  for (const DemosaicMethod method : kMethods) {
    for (const bool flip : {false, true}) {
      const OutputPicture picture = Demosaic(c, method, width, height, mosaic.Bytes(), flip);
      for (int32_t r = 0; r < height; ++r) {
        for (int32_t x = 0; x < 3 * kPatch; ++x) {
          // Near a patch's edge the interpolation reads samples of the neighbouring colour.
          // Skipping three pixels on each side leaves positions 3 to 8 of 12, a 6 x 6 core.
          if (r % kPatch < 3 || r % kPatch >= kPatch - 3 || x % kPatch < 3 ||
              x % kPatch >= kPatch - 3) {
            continue;
          }
          ASSERT_EQ(FramePixel(picture, x, r, flip), colourAt(x, r))
              << DemosaicMethodName(method) << " flip " << flip << " pixel " << x << "," << r;
        }
      }
    }
  }
}

TEST_P(MosaicTest, ColourMosaicsBackToTheMeasuredSamples) {
  // Each pixel keeps the colour its filter measured, so mosaicing the colour
  // picture again gives RAW-8 back byte for byte, and RAW-10/12 as their
  // grey values shifted up, with the flip undone on the way back.
  const MosaicCase c = GetParam();
  std::mt19937 random(8);
  // The sizes cover odd and even widths, and a single column, where no pixel has a horizontal
  // neighbour.
  for (const auto& [width, height] : {std::pair{37, 13}, std::pair{64, 6}, std::pair{1, 5}}) {
    const Mosaic mosaic = RandomMosaic(c.type, width, height, random);
    const std::size_t rowBytes = FrmRowBytes(c.type, width);
    std::vector<uint8_t> expected = mosaic.Bytes();
    if (c.type != PictureType::kRaw8) {
      const unsigned shift = Bits(c.type) - 8;
      for (std::size_t i = 0; i < expected.size(); i += 2) {
        // Clears the bits that are lost when a sample is reduced to eight bits and shifted back
        // up: 0x3FF becomes 0x3FC in RAW-10, and 0x123 becomes 0x120 in RAW-12.
        const unsigned sample = (expected[i] << 8 | expected[i + 1]) >> shift << shift;
        expected[i] = static_cast<uint8_t>(sample >> 8);
        expected[i + 1] = static_cast<uint8_t>(sample);
      }
    }
    for (const DemosaicMethod method : kMethods) {
      for (const bool flip : {false, true}) {
        const OutputPicture picture = Demosaic(c, method, width, height, mosaic.Bytes(), flip);
        std::vector<uint8_t> again(expected.size());
        for (int32_t r = 0; r < height; ++r) {
          // The bitmap line that holds frame row r. EncodeBayerRow still gets r itself, because
          // the filter colours follow the frame's rows; with an even height, passing the flipped
          // line would swap the two row colourings.
          const int32_t line = flip ? height - 1 - r : r;
          EXPECT_EQ(EncodeBayerRow(c.type, c.pattern, static_cast<std::size_t>(r),
                                   picture.bytes.data() + line * picture.view.stride, width,
                                   again.data() + r * rowBytes),
                    rowBytes);
        }
        EXPECT_EQ(again, expected)
            << DemosaicMethodName(method) << " flip " << flip << " " << width << "x" << height;
      }
    }
  }
}

// Rows next to a band's border are interpolated from rows outside it, so a band must read its
// neighbours from the full source. Each call must also leave the rows of the earlier bands alone,
// since all four write into the same output.
TEST_P(MosaicTest, BandsGiveTheWholePicturesBytes) {
  const MosaicCase c = GetParam();
  std::mt19937 random(11);
  const Mosaic mosaic = RandomMosaic(c.type, 45, 17, random);
  for (const DemosaicMethod method : kMethods) {
    for (const bool flip : {false, true}) {
      const OutputPicture whole = Demosaic(c, method, 45, 17, mosaic.Bytes(), flip);
      OutputPicture banded(45, 17);
      // Half-open row ranges that together cover the 17 rows once. They hold 1, 2, 13 and 1 rows,
      // and two of them start on an odd row, which splits pairs of mosaic rows between bands.
      for (const auto& [first, end] :
           {std::pair{0, 1}, std::pair{1, 3}, std::pair{3, 16}, std::pair{16, 17}}) {
        DemosaicFrmPicture(c.type, {c.pattern, method}, 45, 17, mosaic.Bytes(), banded.view, flip,
                           first, end);
      }
      EXPECT_EQ(banded.bytes, whole.bytes) << DemosaicMethodName(method) << " flip " << flip;
    }
  }
}

TEST(MosaicPictureTest, MissingRowsAndColumnsOutsideTheFrameAreBlack) {
  // A picture cut short inside row 3 of 6 is a mosaic of three rows; an
  // output wider and higher than the frame is black beyond it, and its row
  // padding is never written.
  std::mt19937 random(2);
  Mosaic mosaic = RandomMosaic(PictureType::kRaw8, 10, 6, random);
  // 35 bytes are three rows of ten and half of the fourth.
  const std::vector<uint8_t> cut(mosaic.Bytes().begin(), mosaic.Bytes().begin() + 35);
  OutputPicture output(13, 8);
  DemosaicFrmPicture(PictureType::kRaw8, {BayerPattern::kRggb, DemosaicMethod::kMalvar}, 10, 6, cut,
                     output.view, false, 0, 8);
  // The reference is the same data declared as three rows high. Row 2 is then the bottom edge here
  // as well, so the comparison also shows that the incomplete row has no influence on the rows
  // above it.
  OutputPicture three(10, 3);
  DemosaicFrmPicture(PictureType::kRaw8, {BayerPattern::kRggb, DemosaicMethod::kMalvar}, 10, 3, cut,
                     three.view, false, 0, 3);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t x = 0; x < 13; ++x) {
      EXPECT_EQ(output.At(x, r), (r < 3 && x < 10 ? three.At(x, r) : Bgr{0, 0, 0}))
          << x << "," << r;
    }
  }
  EXPECT_TRUE(output.PaddingIntact());
}

// Both directions report a refusal by returning false. The default options will do here because a
// flat picture looks the same under every pattern.
TEST(MosaicPictureTest, RefusesWhatItCannotDo) {
  OutputPicture output(4, 2);
  const std::vector<uint8_t> samples(8, 50);
  EXPECT_FALSE(
      DemosaicFrmPicture(PictureType::kUyvy8, {}, 4, 2, samples, output.view, false, 0, 2));
  EXPECT_TRUE(DemosaicFrmPicture(PictureType::kRaw8, {}, 4, 2, samples, output.view, false, 0, 2));
  // One byte less than the 4 x 2 RAW-8 samples need. The fill value shows that the refusal comes
  // before anything is written, not after the first row.
  std::vector<uint8_t> data(7, 0xEE);
  const ConstBitmap24View source{output.bytes.data(), 4, 2, output.view.stride};
  EXPECT_FALSE(EncodeBayerRows(PictureType::kRaw8, BayerPattern::kRggb, source, false, 0, 2, data));
  EXPECT_EQ(data, std::vector<uint8_t>(7, 0xEE));
  EXPECT_FALSE(EncodeBayerRows(PictureType::kYuy2_8, BayerPattern::kRggb, source, false, 0, 2,
                               std::span(data)));
  // With the eighth byte the same call succeeds. It encodes the picture that the successful
  // demosaic above left in output, so that call has to come first.
  data.resize(8);
  EXPECT_TRUE(EncodeBayerRows(PictureType::kRaw8, BayerPattern::kRggb, source, false, 0, 2, data));
  EXPECT_EQ(data, samples);
}

TEST(MosaicPictureTest, OnlyRawTypesAreMosaics) {
  // Walks the codes from 0 until IsPictureType rejects one, so it relies on the valid codes being
  // contiguous.
  for (int32_t code = 0; IsPictureType(code); ++code) {
    const auto type = static_cast<PictureType>(code);
    const bool raw =
        type == PictureType::kRaw8 || type == PictureType::kRaw10 || type == PictureType::kRaw12;
    EXPECT_EQ(IsMosaicType(type), raw) << code;
  }
}

TEST(BayerPatternTest, NamesInAnyCase) {
  EXPECT_EQ(BayerPatternFromName("rggb"), BayerPattern::kRggb);
  EXPECT_EQ(BayerPatternFromName("GbRg"), BayerPattern::kGbrg);
  EXPECT_EQ(BayerPatternFromName("RGB"), std::nullopt);
  EXPECT_EQ(DemosaicMethodFromName("Bilinear"), DemosaicMethod::kBilinear);
  EXPECT_EQ(DemosaicMethodFromName("malvar"), DemosaicMethod::kMalvar);
  EXPECT_EQ(DemosaicMethodFromName("vng"), std::nullopt);
  // GRBG: row 0 green, red; row 1 blue, green.
  EXPECT_EQ(BayerChannelAt(BayerPattern::kGrbg, 0, 0), 1u);
  EXPECT_EQ(BayerChannelAt(BayerPattern::kGrbg, 0, 1), 2u);
  EXPECT_EQ(BayerChannelAt(BayerPattern::kGrbg, 1, 0), 0u);
  // The pattern repeats every two rows, so row 3 reads like row 1.
  EXPECT_EQ(BayerChannelAt(BayerPattern::kGrbg, 3, 1), 1u);
}

}  // namespace
