#include "convert/picture_bands.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/frm_picture_decode.h"

TEST(BandRows, CoverTheRowsInOrderWithoutGaps) {
  for (const int32_t height : {1, 2, 7, 480, 1081}) {
    for (std::size_t bands = 1; bands <= 16; ++bands) {
      std::size_t next = 0;
      for (std::size_t band = 0; band < bands; ++band) {
        const RowBand rows = BandRows(height, bands, band);
        EXPECT_EQ(rows.first, next);
        EXPECT_LE(rows.end - rows.first, std::size_t(height) / bands + 1);
        next = rows.end;
      }
      EXPECT_EQ(next, std::size_t(height));
    }
  }
  EXPECT_EQ(BandCount(4, 2, 8), 1u);
  EXPECT_EQ(BandCount(640, 480, 8), 4u);
  EXPECT_EQ(BandCount(320, 240, 8), 1u);
  EXPECT_EQ(BandCount(1920, 1080, 8), 16u);
  EXPECT_EQ(BandCount(1920, 1080, 4), 8u);
  EXPECT_EQ(BandCount(1920, 1080, 1), 2u);
  EXPECT_EQ(BandCount(1000000, 3, 8), 3u);
}

// Decoding band by band leaves every byte of the bitmap as the whole-picture
// decoding does: frames clipped to the bitmap or short of it, pictures cut
// short, with and without the flip, for every type and one without decoding.
TEST(DecodeFrmPictureBand, BandsTogetherGiveTheWholePicture) {
  const struct {
    int32_t frameWidth, frameHeight;  // the record's own size
    int32_t width, height;            // the bitmap's
    std::size_t pictureFraction;      // of 8: how much of the picture is there
  } cases[] = {
      {37, 29, 37, 29, 8},
      {41, 33, 37, 29, 8},
      {30, 20, 37, 29, 8},
      {37, 29, 37, 29, 3},
  };
  for (const auto& c : cases) {
    for (int32_t type = 0; type <= 11; ++type) {
      const std::size_t rowBytes = FrmSourceRowBytes(type, c.frameWidth);
      std::vector<uint8_t> picture(rowBytes * c.frameHeight * c.pictureFraction / 8);
      uint32_t seed = static_cast<uint32_t>(type) + 1;
      for (uint8_t& byte : picture) byte = static_cast<uint8_t>((seed = seed * 69069 + 1) >> 24);
      const std::size_t stride = Bitmap24Stride(c.width);
      for (const bool flip : {false, true}) {
        std::vector<uint8_t> whole(stride * c.height, 0x5A);
        DecodeFrmPicture(type, c.frameWidth, c.frameHeight, picture,
                         {whole.data(), c.width, c.height, stride}, flip);
        for (const std::size_t bands : {1u, 2u, 5u, 29u}) {
          std::vector<uint8_t> banded(stride * c.height, 0x5A);
          for (std::size_t band = 0; band < bands; ++band) {
            DecodeFrmPictureBand(type, c.frameWidth, c.frameHeight, picture,
                                 {banded.data(), c.width, c.height, stride}, flip,
                                 BandRows(c.height, bands, band));
          }
          EXPECT_EQ(banded, whole)
              << "type " << type << " " << c.frameWidth << "x" << c.frameHeight << " of "
              << c.pictureFraction << "/8, flip " << flip << ", " << bands << " bands";
        }
      }
    }
  }
}
