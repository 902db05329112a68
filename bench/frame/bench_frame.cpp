// Picture decoding and encoding at 1920 x 1080; items are pixels, so the
// items/s column reads as pixels per second. The yardsticks: memcpy of the
// same bytes, and libyuv's conversions between the same formats through
// ARGB (not bit-exact to ours), whole frames as well as row by row.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstring>
#include <vector>

#include "bench/frame/bench_picture.h"
#include "frame/bitmap24.h"
#include "frame/cpu_features.h"
#include "frame/frm_decode_rows.h"
#include "frame/frm_encode_rows.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_picture_encode.h"
#include "frame/picture_type.h"

namespace {

void BM_Decode(benchmark::State& state, PictureType type) {
  // The decoder and the row size function take the type as a plain number, not as the enumeration.
  const auto code = static_cast<int32_t>(type);
  const std::vector<uint8_t> picture = RandomBytes(FrmSourceRowBytes(code, kWidth) * kHeight);
  std::vector<uint8_t> pixels(Bitmap24Stride(kWidth) * kHeight);
  const Bitmap24View output{pixels.data(), kWidth, kHeight, Bitmap24Stride(kWidth)};
  for (auto _ : state) {
    DecodeFrmPicture(code, kWidth, kHeight, picture, output, true);
    // Together with ClobberMemory this makes the compiler treat the pixels as read by someone
    // else. Without the pair it could drop stores whose results are never used.
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  // Bytes are those of the FRM picture that is read, not of the 24-bit bitmap produced.
  // EncodeFrame also counts the FRM side, so decoding and encoding rates refer to the same data.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
}
BENCHMARK_CAPTURE(BM_Decode, UYVY, PictureType::kUyvy8);
BENCHMARK_CAPTURE(BM_Decode, YUY2, PictureType::kYuy2_8);
BENCHMARK_CAPTURE(BM_Decode, RGB565, PictureType::kRgb565);
BENCHMARK_CAPTURE(BM_Decode, RAW8, PictureType::kRaw8);
BENCHMARK_CAPTURE(BM_Decode, RAW10, PictureType::kRaw10);
BENCHMARK_CAPTURE(BM_Decode, RAW12, PictureType::kRaw12);

using Yuv422RowDecoder = void (*)(Yuv422Order, std::span<const uint8_t>, uint8_t*, std::size_t);

// Each 4:2:2 row decoder over a whole frame: the plain reference, the tables
// and the vectors (DecodeFrmPicture uses the fastest this processor runs).
void BM_DecodeUyvyRows(benchmark::State& state, Yuv422RowDecoder decode, bool supported) {
  // Returns before any row is decoded: the registration passes the AVX2 function's address even on
  // processors that cannot execute it.
  if (!supported) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  const std::size_t rowBytes = FrmSourceRowBytes(0, kWidth);
  const std::vector<uint8_t> picture = RandomBytes(rowBytes * kHeight);
  const std::size_t stride = Bitmap24Stride(kWidth);
  std::vector<uint8_t> pixels(stride * kHeight);
  for (auto _ : state) {
    for (std::size_t r = 0; r < kHeight; ++r) {
      // The decoder gets a view of exactly one source row, while the output advances by the padded
      // stride. The two step sizes are independent and must not be exchanged.
      decode(Yuv422Order::kUyvy, std::span(picture).subspan(r * rowBytes, rowBytes),
             pixels.data() + r * stride, kWidth);
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK_CAPTURE(BM_DecodeUyvyRows, Plain, DecodeYuv422RowPlain, true);
BENCHMARK_CAPTURE(BM_DecodeUyvyRows, Table, DecodeYuv422RowTable, true);
BENCHMARK_CAPTURE(BM_DecodeUyvyRows, Avx2, DecodeYuv422RowAvx2, CpuHasAvx2());

using DirectRowDecoder = void (*)(std::span<const uint8_t>, uint8_t*, std::size_t);

// The rows without colour conversion over a whole frame: plain and vectors.
void BM_DecodeDirectRows(benchmark::State& state, PictureType type, DirectRowDecoder decode,
                         bool supported) {
  if (!supported) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  // The row size follows the type, so the type given at registration must be the one the row
  // function reads.
  const std::size_t rowBytes = FrmSourceRowBytes(static_cast<int32_t>(type), kWidth);
  const std::vector<uint8_t> picture = RandomBytes(rowBytes * kHeight);
  const std::size_t stride = Bitmap24Stride(kWidth);
  std::vector<uint8_t> pixels(stride * kHeight);
  for (auto _ : state) {
    for (std::size_t r = 0; r < kHeight; ++r) {
      decode(std::span(picture).subspan(r * rowBytes, rowBytes), pixels.data() + r * stride,
             kWidth);
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK_CAPTURE(BM_DecodeDirectRows, Rgb565Plain, PictureType::kRgb565, DecodeRgb565RowPlain,
                  true);
BENCHMARK_CAPTURE(BM_DecodeDirectRows, Rgb565Avx2, PictureType::kRgb565, DecodeRgb565RowAvx2,
                  CpuHasAvx2());
BENCHMARK_CAPTURE(BM_DecodeDirectRows, Raw8Plain, PictureType::kRaw8, DecodeRaw8RowPlain, true);
BENCHMARK_CAPTURE(BM_DecodeDirectRows, Raw8Avx2, PictureType::kRaw8, DecodeRaw8RowAvx2,
                  CpuHasAvx2());
// The 16-bit row functions take one more argument in front, so a small lambda supplies it. It
// captures nothing, which is what lets it convert to the DirectRowDecoder pointer; the AVX2 case
// below does the same.
BENCHMARK_CAPTURE(
    BM_DecodeDirectRows, Raw10Plain, PictureType::kRaw10,
    [](std::span<const uint8_t> s, uint8_t* b, std::size_t w) { DecodeRaw16RowPlain(2, s, b, w); },
    true);
BENCHMARK_CAPTURE(
    BM_DecodeDirectRows, Raw10Avx2, PictureType::kRaw10,
    [](std::span<const uint8_t> s, uint8_t* b, std::size_t w) { DecodeRaw16RowAvx2(2, s, b, w); },
    CpuHasAvx2());

using RowEncoder = std::size_t (*)(PictureType, const uint8_t*, int32_t, uint8_t*);

// What the encoders are given: random pixels, or greys (a ramp in every
// row), which the vector rows patch from their tables.
enum class Content { kRandom, kGrey };

std::vector<uint8_t> Bitmap(Content content) {
  const std::size_t stride = Bitmap24Stride(kWidth);
  // Random bytes fill the row padding as well; in the grey bitmap below the padding stays zero.
  if (content == Content::kRandom) return RandomBytes(stride * kHeight);
  std::vector<uint8_t> bitmap(stride * kHeight);
  for (std::size_t r = 0; r < kHeight; ++r) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      for (std::size_t c = 0; c < 3; ++c)
        bitmap[r * stride + 3 * x + c] = static_cast<uint8_t>(x + r);
    }
  }
  return bitmap;
}

// A whole frame, row after row into one picture buffer.
void EncodeFrame(benchmark::State& state, PictureType type, RowEncoder encode,
                 Content content = Content::kRandom) {
  const std::size_t stride = Bitmap24Stride(kWidth);
  const std::vector<uint8_t> bitmap = Bitmap(content);
  const auto sizing = SizeFrmRecord(type, kWidth, kHeight);
  // Sized for the encoded picture alone, without a record header. The rows written in one
  // iteration must fit in it, as the loop makes no check of its own.
  std::vector<uint8_t> frame(sizing->pictureBytes);
  for (auto _ : state) {
    // Set back to the start in each iteration, so every frame overwrites the same buffer and no
    // allocation is timed.
    uint8_t* out = frame.data();
    for (std::size_t r = 0; r < kHeight; ++r) {
      // The encoder returns the number of bytes it wrote, and that alone places the next row. The
      // encoded rows therefore lie end to end, while the source rows are stepped by the padded
      // stride.
      out += encode(type, bitmap.data() + r * stride, kWidth, out);
    }
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void BM_Encode(benchmark::State& state, PictureType type) {
  // EncodeFrmRow goes through the same loop as the individual encoders in BM_EncodeUyvyRows, so
  // the UYVY figures of both can be compared directly.
  EncodeFrame(state, type, EncodeFrmRow);
}
BENCHMARK_CAPTURE(BM_Encode, UYVY, PictureType::kUyvy8);
BENCHMARK_CAPTURE(BM_Encode, YUY2, PictureType::kYuy2_8);
BENCHMARK_CAPTURE(BM_Encode, RAW8, PictureType::kRaw8);
BENCHMARK_CAPTURE(BM_Encode, RAW10, PictureType::kRaw10);
BENCHMARK_CAPTURE(BM_Encode, RAW12, PictureType::kRaw12);
BENCHMARK_CAPTURE(BM_Encode, VYUY, PictureType::kVyuy8);
BENCHMARK_CAPTURE(BM_Encode, YVYU, PictureType::kYvyu8);
BENCHMARK_CAPTURE(BM_Encode, RGB565, PictureType::kRgb565);

void BM_EncodeGrey(benchmark::State& state, PictureType type) {
  // Differs from BM_Encode only in the pixels, so the gap between the two shows what grey input
  // costs the encoder.
  EncodeFrame(state, type, EncodeFrmRow, Content::kGrey);
}
BENCHMARK_CAPTURE(BM_EncodeGrey, UYVY, PictureType::kUyvy8);
BENCHMARK_CAPTURE(BM_EncodeGrey, RAW8, PictureType::kRaw8);

// Each row encoder (EncodeFrmRow uses the fastest this processor runs).
void BM_EncodeUyvyRows(benchmark::State& state, RowEncoder encode, bool supported) {
  // As in the decoders, the test comes before the first call so that unsupported instructions are
  // never executed.
  if (!supported) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  EncodeFrame(state, PictureType::kUyvy8, encode);
}
BENCHMARK_CAPTURE(BM_EncodeUyvyRows, Plain, EncodeFrmRowPlain, true);
BENCHMARK_CAPTURE(BM_EncodeUyvyRows, Table, EncodeFrmRowTable, true);
BENCHMARK_CAPTURE(BM_EncodeUyvyRows, Avx2, EncodeFrmRowAvx2, CpuHasAvx2());

// libyuv's nearest conversions: UYVY to BGR24 (its RGB24) and back, each
// through ARGB, over whole frames or through one row of ARGB.
enum class LibyuvPass { kFrame, kRows };

// Runs two conversions with ARGB in between. Both callables take source, source stride, target,
// target stride, width and height, so any pair of that shape fits; the two byte counts must match
// the first one's input and the second one's output.
template <typename First, typename Second>
void LibyuvTwoSteps(benchmark::State& state, LibyuvPass pass, std::size_t sourceBytesPerPixel,
                    std::size_t targetBytesPerPixel, First first, Second second) {
  const std::vector<uint8_t> source = RandomBytes(sourceBytesPerPixel * kPixels);
  std::vector<uint8_t> target(targetBytesPerPixel * kPixels);
  const bool frame = pass == LibyuvPass::kFrame;
  // ARGB has 4 bytes per pixel: at 1920 x 1080 that is 8,294,400 bytes for a whole frame, or 7680
  // for the single row reused by the other pass. The smaller buffer stays in the processor's cache
  // far more easily, which is the difference the two passes show.
  std::vector<uint8_t> argb(4 * static_cast<std::size_t>(kWidth) * (frame ? kHeight : 1));
  const int sourceStride = static_cast<int>(sourceBytesPerPixel) * kWidth;
  const int targetStride = static_cast<int>(targetBytesPerPixel) * kWidth;
  for (auto _ : state) {
    if (frame) {
      first(source.data(), sourceStride, argb.data(), 4 * kWidth, kWidth, kHeight);
      second(argb.data(), 4 * kWidth, target.data(), targetStride, kWidth, kHeight);
    } else {
      // The second step must follow the first within the same turn, because the next row
      // overwrites the only ARGB row. Each call gets a height of 1, and the loop does the stepping
      // by stride.
      for (std::size_t r = 0; r < kHeight; ++r) {
        first(source.data() + r * sourceStride, sourceStride, argb.data(), 4 * kWidth, kWidth, 1);
        second(argb.data(), 4 * kWidth, target.data() + r * targetStride, targetStride, kWidth, 1);
      }
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_LibyuvDecodeUyvy(benchmark::State& state, LibyuvPass pass) {
  // UYVY holds 2 bytes per pixel and RGB24 holds 3: at 1920 x 1080, 4,147,200 bytes in and
  // 6,220,800 out, with no row padding at this width.
  LibyuvTwoSteps(state, pass, 2, 3, libyuv::UYVYToARGB, libyuv::ARGBToRGB24);
}
BENCHMARK_CAPTURE(BM_LibyuvDecodeUyvy, Frame, LibyuvPass::kFrame);
BENCHMARK_CAPTURE(BM_LibyuvDecodeUyvy, Rows, LibyuvPass::kRows);

void BM_LibyuvEncodeUyvy(benchmark::State& state, LibyuvPass pass) {
  // The way back, so the byte counts change places: 3 in and 2 out.
  LibyuvTwoSteps(state, pass, 3, 2, libyuv::RGB24ToARGB, libyuv::ARGBToUYVY);
}
BENCHMARK_CAPTURE(BM_LibyuvEncodeUyvy, Frame, LibyuvPass::kFrame);
BENCHMARK_CAPTURE(BM_LibyuvEncodeUyvy, Rows, LibyuvPass::kRows);

// Copies of a 24-bit frame (3 bytes per pixel) and of a 2-byte-per-pixel
// FRM picture.
void BM_Memcpy(benchmark::State& state) {
  // The value comes from Arg at the registration below: 2 or 3 bytes per pixel.
  const auto bytesPerPixel = static_cast<std::size_t>(state.range(0));
  const std::vector<uint8_t> source = RandomBytes(bytesPerPixel * kPixels);
  std::vector<uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  // Each byte is counted once, although a copy both reads and writes it.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_Memcpy)->Arg(2)->Arg(3);

}  // namespace
