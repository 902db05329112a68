#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_picture_encode.h"
#include "tests/support/temp_dir.h"
#include "tools/make-sample/sample_frame.h"

namespace {

// Encodes a frame of the pattern as the sample maker does and decodes it back.
std::vector<uint8_t> RoundTrip(PictureType type, int32_t width, int32_t height,
                               std::vector<uint8_t>& pattern) {
  const std::size_t stride = Bitmap24Stride(width);
  pattern.assign(stride * static_cast<std::size_t>(height), 0);
  const auto sizing = SizeFrmRecord(type, width, height);
  std::vector<uint8_t> picture(sizing->pictureBytes);
  EncodeSampleFrame(type, Bitmap24View{pattern.data(), width, height, stride}, 3, picture);
  std::vector<uint8_t> decoded(pattern.size(), 0);
  DecodeFrmPicture(static_cast<int32_t>(type), width, height, picture,
                   Bitmap24View{decoded.data(), width, height, stride}, false);
  return decoded;
}

TEST(SampleMaker, GreyRampSurvivesEveryType) {
  constexpr int32_t kWidth = 37;
  constexpr int32_t kHeight = 3;  // the last row lies in the ramp
  const std::size_t lastRow = Bitmap24Stride(kWidth) * (kHeight - 1);
  for (int32_t code = 0; code <= 10; ++code) {
    SCOPED_TRACE(code);
    std::vector<uint8_t> pattern;
    const auto decoded = RoundTrip(static_cast<PictureType>(code), kWidth, kHeight, pattern);
    for (std::size_t i = lastRow; i < lastRow + 3 * kWidth; ++i) {
      // RGB-565 keeps 5 or 6 bits; YUV greys may lose a level of luma and chroma.
      const int tolerance = code == 1 ? 7 : 3;
      EXPECT_NEAR(decoded[i], pattern[i], tolerance) << "byte " << i;
    }
  }
}

TEST(SampleMaker, BarsShowTheirColoursInEveryType) {
  // Seven bars of eight pixels; the grey ramp alone would not show chroma
  // bytes in the wrong places. RAW types show each bar's luma.
  constexpr int32_t kWidth = 56;
  constexpr int32_t kHeight = 3;  // rows 0 and 1 lie in the bars
  for (int32_t code = 0; code <= 10; ++code) {
    SCOPED_TRACE(code);
    std::vector<uint8_t> pattern;
    const auto type = static_cast<PictureType>(code);
    const auto decoded = RoundTrip(type, kWidth, kHeight, pattern);
    const bool raw =
        type == PictureType::kRaw8 || type == PictureType::kRaw10 || type == PictureType::kRaw12;
    for (std::size_t x = 0; x < kWidth; ++x) {
      if (x % 8 < 2 || x % 8 > 5) continue;  // chroma is shared across bar edges
      const uint8_t* source = &pattern[3 * x];
      for (std::size_t channel = 0; channel < 3; ++channel) {
        if (raw) {
          EXPECT_EQ(decoded[3 * x + channel], RgbToYuv(source[2], source[1], source[0]).y)
              << "pixel " << x;
        } else {
          EXPECT_NEAR(decoded[3 * x + channel], source[channel], code == 1 ? 7 : 3)
              << "pixel " << x << " channel " << channel;
        }
      }
    }
  }
}

TEST(SampleMaker, Rgb565BarsKeepTheirChannels) {
  std::vector<uint8_t> pattern;
  const auto decoded = RoundTrip(PictureType::kRgb565, 14, 3, pattern);
  for (std::size_t x = 0; x < 14; ++x) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const int bits = channel == 1 ? 6 : 5;
      const int kept = pattern[3 * x + channel] >> (8 - bits);
      const int widened = (kept << (8 - bits)) | (kept >> (2 * bits - 8));
      EXPECT_EQ(decoded[3 * x + channel], widened) << "pixel " << x << " channel " << channel;
    }
  }
}

TEST(SampleMaker, WritesTheRequestedRecords) {
  // A folder of its own: builds whose tests run at once share the
  // temporary folder.
  const torvex_test::TempDir dir;
  const std::filesystem::path path = dir.Path("sample.frm");
  const std::string command = std::string("'") + TORVEX_MAKE_SAMPLE +
                              "' --type RAW-12 --size 31x7 --frames 4 '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // 31 x 7 RAW-12 samples of two bytes: 434 bytes, filled up to 448.
  ASSERT_EQ(bytes.size(), 4u * (40 + 448));
  for (int32_t frame = 0; frame < 4; ++frame) {
    FrmHeaderBytes headerBytes;
    std::copy_n(bytes.begin() + frame * (40 + 448), 40, headerBytes.begin());
    const auto header = ParseFrmHeader(headerBytes);
    EXPECT_EQ(header.width, 31);
    EXPECT_EQ(header.height, 7);
    EXPECT_EQ(header.bitDepth, 12);
    EXPECT_EQ(header.frameNumber, frame);
    EXPECT_EQ(header.dataSize, 448u);
    EXPECT_EQ(header.pictureType, 7);
  }
}

}  // namespace
