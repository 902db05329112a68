// The lossless rows at 1920 x 1080, row by row over a whole picture; items
// are pixels. BM_Memcpy/2 is the yardstick: a copy of the same bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "frame/lossless_rows.h"

namespace {

constexpr std::size_t kWidth = 1920;
constexpr std::size_t kHeight = 1080;
constexpr std::size_t kRowBytes = 2 * kWidth;  // 4:2:2 groups and 16-bit words alike

enum class Row { kVyuyToUyvy, kBitfields, kBgr0, kLittleEndian, kDepthBits, kPlanes };

// One iteration converts a whole picture, 1080 rows of one kind; the switch sits inside the row
// loop, so its small cost is part of each timing.
void BM_LosslessRows(benchmark::State& state, Row row) {
  // A fixed seed gives the same input bytes on every run, so timings can be compared.
  std::mt19937 random(1);
  std::vector<uint8_t> picture(kRowBytes * kHeight);
  for (auto& b : picture) b = static_cast<uint8_t>(random());
  // Sized for the widest result, 4 bytes a pixel for kBgr0; the other kinds that write fill the
  // first half at most.
  std::vector<uint8_t> output(4 * kWidth * kHeight);
  uint16_t bits = 0;
  for (auto _ : state) {
    for (std::size_t r = 0; r < kHeight; ++r) {
      const std::span<const uint8_t> source(picture.data() + r * kRowBytes, kRowBytes);
      switch (row) {
        case Row::kVyuyToUyvy:
          VyuyToUyvyRow(source, output.data() + r * kRowBytes, kRowBytes);
          break;
        case Row::kBitfields:
          Rgb565ToBitfieldsRow(source, output.data() + r * kRowBytes, kWidth);
          break;
        case Row::kBgr0:
          Rgb565ToBgr0Row(source, output.data() + r * 4 * kWidth, kWidth);
          break;
        case Row::kLittleEndian:
          Raw16ToLittleEndianRow(source, output.data() + r * kRowBytes, kWidth);
          break;
        case Row::kDepthBits:
          // Gathers the bits of all rows, so that no row's result goes unused and its work cannot
          // be dropped.
          bits |= Raw16RowBits(source);
          break;
        case Row::kPlanes: {
          // Planes lie one after another: Y from 0, U from 1920 x 1080 = 2073600, V another 960 x
          // 1080 = 1036800 bytes on. Each row advances Y by 1920 bytes and U and V by 960.
          uint8_t* u = output.data() + kWidth * kHeight + r * kWidth / 2;
          Yuv422ToPlanesRow(kUyvyLayout, source, output.data() + r * kWidth, u,
                            u + kWidth / 2 * kHeight, kWidth / 2);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(bits);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth * kHeight));
}
BENCHMARK_CAPTURE(BM_LosslessRows, VyuyToUyvy, Row::kVyuyToUyvy);
BENCHMARK_CAPTURE(BM_LosslessRows, Rgb565Bitfields, Row::kBitfields);
BENCHMARK_CAPTURE(BM_LosslessRows, Rgb565Bgr0, Row::kBgr0);
BENCHMARK_CAPTURE(BM_LosslessRows, Raw16LittleEndian, Row::kLittleEndian);
BENCHMARK_CAPTURE(BM_LosslessRows, Raw16DepthBits, Row::kDepthBits);
BENCHMARK_CAPTURE(BM_LosslessRows, Yuv422Planes, Row::kPlanes);

}  // namespace
