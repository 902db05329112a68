#include "convert/picture_bands.h"

#include <algorithm>

#include "frame/frm_picture_decode.h"

namespace {

// Below this a band gains nothing from another thread. Bands of 2^16 pixels
// code a 640 x 480 picture on four threads, faster than one, and leave
// 1920 x 1080 as fast as larger bands; at 2^15 the hand-overs cost more than
// they gain.
constexpr std::size_t kMinBandPixels = std::size_t{1} << 16;
constexpr std::size_t kBandsPerWorker = 2;

}  // namespace

std::size_t BandCount(int32_t width, int32_t height, unsigned workers) {
  if (width <= 0 || height <= 0) return 1;
  const std::size_t bySize =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / kMinBandPixels;
  return std::clamp<std::size_t>(std::min<std::size_t>(bySize, static_cast<std::size_t>(height)), 1,
                                 std::size_t{workers} * kBandsPerWorker);
}

RowBand BandRows(int32_t height, std::size_t bands, std::size_t band) {
  const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 0;
  return {rows * band / bands, rows * (band + 1) / bands};
}

void DecodeFrmPictureBand(int32_t pictureType, int32_t width, int32_t height,
                          std::span<const uint8_t> picture, const Bitmap24View& output,
                          bool flipVertical, RowBand band) {
  if (output.pixels == nullptr || output.height <= 0 || band.first >= band.end) return;
  const auto outputRows = static_cast<std::size_t>(output.height);
  const std::size_t rowBytes = FrmSourceRowBytes(pictureType, width);
  // Frame rows before the band are skipped; the band's own frame rows start
  // at its first row.
  const std::size_t frameRows = height > 0 ? std::min<std::size_t>(height, outputRows) : 0;
  const std::size_t bandFrameRows = frameRows > band.first ? frameRows - band.first : 0;
  const std::size_t skipped = std::min(band.first * rowBytes, picture.size());
  const std::size_t firstOutputRow = flipVertical ? outputRows - band.end : band.first;
  const Bitmap24View rows{output.pixels + firstOutputRow * output.stride, output.width,
                          static_cast<int32_t>(band.end - band.first), output.stride};
  DecodeFrmPicture(pictureType, width, static_cast<int32_t>(bandFrameRows),
                   picture.subspan(skipped), rows, flipVertical);
}
