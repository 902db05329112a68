// Bayer demosaicing: the quality of both methods on colour pictures
// mosaiced here (PSNR and the worst error of any channel against the
// original), and their speed at 1920 x 1080 beside libswscale's bilinear
// Bayer conversion in the same run (one thread each). Items are pixels.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/frame/bench_picture.h"
#include "frame/bayer_demosaic_rows.h"
#include "frame/bayer_picture.h"
#include "frame/bitmap24.h"
#include "frame/cpu_features.h"

namespace {

// A top-down BGR picture without row padding.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  // Row r starts at byte 3 * width * r. An empty vector is the sign of a failed decode, which
  // BM_DemosaicQuality tests for.
  std::vector<uint8_t> bgr;
};

// What ffmpeg decodes from `input` (its arguments before the output), as a
// PPM read back; empty when it fails.
Picture FfmpegPicture(const std::string& input) {
  const std::string command = "ffmpeg -v error " + input + " -frames:v 1 -f image2pipe -c:v ppm -";
  Picture picture;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return picture;
  int maximum = 0;
  // All three numbers must be read, and a maximum of 255 means one byte per sample. The fgetc
  // takes exactly the one whitespace byte that ends the header; skipping whitespace in the fscanf
  // format instead could swallow first pixels that happen to look like blanks.
  if (std::fscanf(pipe, "P6 %d %d %d", &picture.width, &picture.height, &maximum) == 3 &&
      maximum == 255 && std::fgetc(pipe) != EOF && picture.width > 0 && picture.height > 0) {
    // Starting from a size_t makes the whole product a size_t, so it is not computed in 32-bit
    // int.
    std::vector<uint8_t> rgb(std::size_t{3} * picture.width * picture.height);
    // A short read leaves bgr empty and so ends as a failure, not as a partly filled picture.
    if (std::fread(rgb.data(), 1, rgb.size(), pipe) == rgb.size()) {
      picture.bgr = rgb;
      // PPM stores red, green, blue; exchanging the first and third byte of each pixel gives the
      // blue, green, red order of the bitmaps.
      for (std::size_t i = 0; i < rgb.size(); i += 3) std::swap(picture.bgr[i], picture.bgr[i + 2]);
    }
  }
  pclose(pipe);
  // The dimensions may have been read before the pixels failed, so they are cleared as well and a
  // failed picture is entirely empty.
  if (picture.bgr.empty()) picture = {};
  return picture;
}

// The photographs of scikit-image's data set, where Debian puts them.
std::string Photo(const std::string& name) {
  return "/usr/lib/python3/dist-packages/skimage/data/" + name;
}

// The original mosaiced as RGGB RAW-8, demosaiced, compared.
void Quality(benchmark::State& state, const Picture& original, DemosaicMethod method) {
  const std::size_t rowBytes = static_cast<std::size_t>(original.width);
  const std::size_t rowBgr = 3 * rowBytes;
  std::vector<uint8_t> mosaic(rowBytes * original.height);
  for (int32_t r = 0; r < original.height; ++r) {
    // The row number goes along with the pixels because a Bayer pattern alternates from row to
    // row: in RGGB, even rows hold red and green, odd rows green and blue.
    EncodeBayerRow(PictureType::kRaw8, BayerPattern::kRggb, r, original.bgr.data() + r * rowBgr,
                   original.width, mosaic.data() + r * rowBytes);
  }
  // The output rows are padded to 4 bytes while the original's are not: a width of 5 gives 15
  // bytes of pixels but a stride of 16. The comparison below therefore steps through the two
  // pictures with different row lengths.
  const std::size_t stride = Bitmap24Stride(original.width);
  std::vector<uint8_t> pixels(stride * original.height);
  const Bitmap24View output{pixels.data(), original.width, original.height, stride};
  for (auto _ : state) {
    DemosaicFrmPicture(PictureType::kRaw8, {BayerPattern::kRggb, method}, original.width,
                       original.height, mosaic, output, false, 0, original.height);
  }
  double squares = 0;
  int worst = 0;
  for (int32_t r = 0; r < original.height; ++r) {
    // Stops at the end of the pixels, so padding bytes never enter the error.
    for (std::size_t i = 0; i < rowBgr; ++i) {
      // Both bytes are promoted to int before the subtraction, so the difference keeps its sign:
      // 10 against 250 gives -240.
      const int error = pixels[r * stride + i] - original.bgr[r * rowBgr + i];
      // The leading double makes the product and the sum floating point, so a large picture cannot
      // overflow them.
      squares += double{1} * error * error;
      worst = std::max(worst, std::abs(error));
    }
  }
  // The mean is over samples, three per pixel, so the result is one figure for all channels
  // together.
  const double mean = squares / (double{3} * original.width * original.height);
  // The ratio of the squared peak, 65,025, to the mean squared error, in decibels: a mean error of
  // 65.025 gives a ratio of 1000 and so 30 dB. Identical pictures have a mean of 0 and yield
  // infinity.
  state.counters["PSNR_dB"] = 10 * std::log10(255.0 * 255.0 / mean);
  state.counters["worst_error"] = worst;
  state.counters["pixels"] = static_cast<double>(original.width) * original.height;
}

void BM_DemosaicQuality(benchmark::State& state, const std::string& input, DemosaicMethod method) {
  // Kept across calls so that ffmpeg decodes each input once and both methods are measured on the
  // same picture. A failed decode is kept too, as an empty picture, and is not tried again.
  static std::vector<std::pair<std::string, Picture>> cache;
  auto found =
      std::find_if(cache.begin(), cache.end(), [&](const auto& e) { return e.first == input; });
  if (found == cache.end()) {
    cache.emplace_back(input, FfmpegPicture(input));
    // Adding to the vector may move its elements and invalidates the old end iterator, so the new
    // entry is looked up afresh.
    found = cache.end() - 1;
  }
  if (found->second.bgr.empty()) {
    state.SkipWithError(("ffmpeg could not decode " + input).c_str());
    return;
  }
  Quality(state, found->second, method);
}
// One iteration is enough here, as the error counters are computed once from the final output and
// do not depend on how often the loop ran.
BENCHMARK_CAPTURE(BM_DemosaicQuality, AstronautMalvar, "-i " + Photo("astronaut.png"),
                  DemosaicMethod::kMalvar)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_DemosaicQuality, AstronautBilinear, "-i " + Photo("astronaut.png"),
                  DemosaicMethod::kBilinear)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_DemosaicQuality, CoffeeMalvar, "-i " + Photo("coffee.png"),
                  DemosaicMethod::kMalvar)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_DemosaicQuality, CoffeeBilinear, "-i " + Photo("coffee.png"),
                  DemosaicMethod::kBilinear)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_DemosaicQuality, Testsrc2Malvar, "-f lavfi -i testsrc2=size=1920x1080",
                  DemosaicMethod::kMalvar)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_DemosaicQuality, Testsrc2Bilinear, "-f lavfi -i testsrc2=size=1920x1080",
                  DemosaicMethod::kBilinear)
    ->Iterations(1);

using BayerRow = void (*)(BayerRowColours, unsigned, const BayerRowWindow&, std::size_t, uint8_t*);

// One row function over a whole RAW-8 or RAW-12 frame, the edge rows
// included, with the windows a picture gives.
void BM_DemosaicRows(benchmark::State& state, BayerRow demosaic, unsigned bits, bool supported) {
  // Tested before the first call, since running AVX2 instructions on a processor without them
  // would stop the whole program.
  if (!supported) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  // RAW-12 samples occupy two bytes each, so a row of 1920 pixels takes 3840 bytes against 1920
  // for RAW-8.
  const std::size_t rowBytes = (bits == 8 ? 1 : 2) * std::size_t{kWidth};
  const std::vector<uint8_t> picture = RandomBytes(rowBytes * kHeight);
  const std::size_t stride = Bitmap24Stride(kWidth);
  std::vector<uint8_t> pixels(stride * kHeight);
  const auto row = [&](std::ptrdiff_t r) {
    // The window reaches two rows beyond the current one, so at the top it asks for rows -2 and -1
    // and at the bottom for two rows past the end. MirroredIndex turns these into rows of the
    // picture.
    return picture.data() + MirroredIndex(r, kHeight) * rowBytes;
  };
  for (auto _ : state) {
    for (std::size_t r = 0; r < kHeight; ++r) {
      // Signed, because at row 0 the subtraction of 2 must give -2; with the unsigned r it would
      // wrap to a huge index.
      const auto at = static_cast<std::ptrdiff_t>(r);
      const BayerRowWindow window{{row(at - 2), row(at - 1), row(at), row(at + 1), row(at + 2)},
                                  picture.data() + BlockPartner(r, kHeight) * rowBytes,
                                  r < 2 || r + 2 >= kHeight};
      demosaic(BayerColoursOfRow(BayerPattern::kRggb, r), bits, window, kWidth,
               pixels.data() + r * stride);
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
// The plain rows need no special instructions and always run; the AVX2 ones pass the processor
// test as their last argument.
BENCHMARK_CAPTURE(BM_DemosaicRows, MalvarPlainRaw8, DemosaicMalvarRowPlain, 8, true);
BENCHMARK_CAPTURE(BM_DemosaicRows, MalvarAvx2Raw8, DemosaicMalvarRowAvx2, 8, CpuHasAvx2());
BENCHMARK_CAPTURE(BM_DemosaicRows, MalvarPlainRaw12, DemosaicMalvarRowPlain, 12, true);
BENCHMARK_CAPTURE(BM_DemosaicRows, MalvarAvx2Raw12, DemosaicMalvarRowAvx2, 12, CpuHasAvx2());
BENCHMARK_CAPTURE(BM_DemosaicRows, BilinearPlainRaw8, DemosaicBilinearRowPlain, 8, true);
BENCHMARK_CAPTURE(BM_DemosaicRows, BilinearAvx2Raw8, DemosaicBilinearRowAvx2, 8, CpuHasAvx2());
BENCHMARK_CAPTURE(BM_DemosaicRows, BilinearPlainRaw12, DemosaicBilinearRowPlain, 12, true);
BENCHMARK_CAPTURE(BM_DemosaicRows, BilinearAvx2Raw12, DemosaicBilinearRowAvx2, 12, CpuHasAvx2());

// libswscale's Bayer conversion of a frame, on one thread: 8-bit samples to
// 24-bit RGB and 16-bit ones to 48-bit RGB, its direct paths.
void BM_SwscaleBayer(benchmark::State& state, AVPixelFormat from, AVPixelFormat to,
                     int bytesPerSample) {
  // Source and target have the same size, so only the pixel format changes and no scaling is
  // measured.
  SwsContext* context = sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
  if (context == nullptr) {
    state.SkipWithError("libswscale has no such conversion");
    return;
  }
  // Both buffers are sized for the larger case, 16-bit samples to 48-bit RGB, at 2 and 6 bytes per
  // pixel. The 8-bit conversions use only the first part of each.
  const std::vector<uint8_t> picture = RandomBytes(std::size_t{2} * kPixels);
  std::vector<uint8_t> pixels(std::size_t{6} * kPixels);
  const uint8_t* const source[4] = {picture.data(), nullptr, nullptr, nullptr};
  // Both formats are packed into one plane, so only the first entry is set. Strides are in bytes:
  // for a width of 1920, 1920 in and 5760 out with 8-bit samples, twice that with 16-bit ones.
  const int sourceStride[4] = {bytesPerSample * kWidth, 0, 0, 0};
  uint8_t* const target[4] = {pixels.data(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {3 * bytesPerSample * kWidth, 0, 0, 0};
  for (auto _ : state) {
    sws_scale(context, source, sourceStride, 0, kHeight, target, targetStride);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  sws_freeContext(context);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
// The last argument must match the sample size of both formats, as the strides are computed from
// it.
BENCHMARK_CAPTURE(BM_SwscaleBayer, Rggb8ToRgb24, AV_PIX_FMT_BAYER_RGGB8, AV_PIX_FMT_RGB24, 1);
BENCHMARK_CAPTURE(BM_SwscaleBayer, Rggb8ToBgr24, AV_PIX_FMT_BAYER_RGGB8, AV_PIX_FMT_BGR24, 1);
BENCHMARK_CAPTURE(BM_SwscaleBayer, Rggb16ToRgb48, AV_PIX_FMT_BAYER_RGGB16LE, AV_PIX_FMT_RGB48LE, 2);

// The whole picture through the fastest rows, as the runs decode it.
void BM_DemosaicPicture(benchmark::State& state, PictureType type, DemosaicMethod method) {
  // The row size comes from the picture type, so one function serves RAW-8 and RAW-12 alike.
  const std::vector<uint8_t> picture = RandomBytes(FrmRowBytes(type, kWidth) * kHeight);
  const std::size_t stride = Bitmap24Stride(kWidth);
  std::vector<uint8_t> pixels(stride * kHeight);
  const Bitmap24View output{pixels.data(), kWidth, kHeight, stride};
  for (auto _ : state) {
    DemosaicFrmPicture(type, {BayerPattern::kRggb, method}, kWidth, kHeight, picture, output, true,
                       0, kHeight);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK_CAPTURE(BM_DemosaicPicture, MalvarRaw8, PictureType::kRaw8, DemosaicMethod::kMalvar);
BENCHMARK_CAPTURE(BM_DemosaicPicture, MalvarRaw12, PictureType::kRaw12, DemosaicMethod::kMalvar);
BENCHMARK_CAPTURE(BM_DemosaicPicture, BilinearRaw8, PictureType::kRaw8, DemosaicMethod::kBilinear);
BENCHMARK_CAPTURE(BM_DemosaicPicture, BilinearRaw12, PictureType::kRaw12,
                  DemosaicMethod::kBilinear);

}  // namespace
