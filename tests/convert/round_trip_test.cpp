/*
 * Sends one small 24-bit picture from AVI to FRM and back for each selection from 0 to 6, then
 * compares the bytes at equal places. Both conversions of a pass take the same selection, and the
 * second reads the file the first wrote, so their order matters. Selections 2 to 4 must come back
 * as grey of the source's luma, while the others may drift by a few steps. One status object
 * serves all the passes and is checked for messages at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "frame/bitmap24.h"
#include "frame/frm_picture_encode.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

// One colour per image line, so the shared chroma of a pixel pair is exact.
Bgr LineColour(int32_t row) {
  static const Bgr colours[] = {{20, 200, 90},  {128, 128, 128}, {230, 40, 160}, {10, 10, 10},
                                {90, 160, 220}, {250, 250, 250}, {60, 30, 200}};
  // The picture has seven lines, so no two of them share a colour, and one that came back upside
  // down would differ.
  return colours[row % 7];
}

}  // namespace

// AVI -> FRM -> AVI: RAW types keep the luma exactly, YUV types keep the
// colour within the truncations of the two conversions.
TEST(RoundTrip, EveryWrittenTypeKeepsWhatItCarries) {
  TempDir dir;
  const int32_t width = 6;
  const int32_t height = 7;
  const std::vector<uint8_t> picture =
      MakeBitmap(width, height, [](int32_t, int32_t row) { return LineColour(row); });
  WriteAvi(dir.Path("in.avi"), width, height, {picture});
  const std::size_t stride = Bitmap24Stride(width);
  RecordingStatus status;
  for (int32_t selection = 0; selection <= 6; ++selection) {
    SCOPED_TRACE(selection);
    AviToFrmJob toFrm = AviJob(dir.Path("in.avi"), dir.Path("mid.frm"));
    toFrm.pictureType = PictureTypeForSelection(selection);
    ASSERT_TRUE(ConvertAviToFrm(toFrm, status).Finished());
    FrmToAviJob toAvi = FrmJob(dir.Path("mid.frm"), dir.Path("out.avi"));
    toAvi.pictureType = PictureTypeForSelection(selection);
    ASSERT_TRUE(ConvertFrmToAvi(toAvi, status).Finished());
    const std::optional<AviContent> out = ReadAvi(dir.Path("out.avi"));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->frames.size(), 1u);
    // The loops below index the result through raw pointers, so a short frame has to end the test
    // here.
    ASSERT_EQ(out->frames[0].size(), picture.size());
    const bool raw = selection >= 2 && selection <= 4;
    int worst = 0;
    for (int32_t row = 0; row < height; ++row) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* in = picture.data() + row * stride + 3 * x;
        const uint8_t* got = out->frames[0].data() + row * stride + 3 * x;
        if (raw) {
          // The bitmap stores blue, green, red, so the bytes are passed in reverse.
          const uint8_t luma = RgbToYuv(in[2], in[1], in[0]).y;
          ASSERT_EQ(got[0], luma) << x << "," << row;
          ASSERT_EQ(got[1], luma);
          ASSERT_EQ(got[2], luma);
          continue;
        }
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - in[c]));
      }
    }
    EXPECT_LE(worst, 3);
    if (!raw) {
      EXPECT_GT(worst, 0) << "the YUV types cannot be lossless for these colours";
    }
  }
  EXPECT_TRUE(status.Messages().empty());
}
