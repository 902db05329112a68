/*
 * Measures how far two frames differ, as a PSNR and a largest sample difference, and builds a
 * picture of the differences. CompareFrames uses the raw samples if RawComparable allows it, else
 * the decoded B, G, R bytes of the common area, and feeds each pair of samples to one Sums.
 * DifferenceOf works on the decoded bytes alone. Decoded rows are stored bottom line first, so
 * both functions count rows back from each frame's own height.
 */
#include "viewer/frame_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "viewer/pixel_readout.h"

namespace {

// Sums of squared differences, each sample scaled by its largest value.
struct Sums {
  double squares = 0;
  uint64_t samples = 0;
  uint32_t largest = 0;

  void Add(uint32_t a, uint32_t b, uint32_t peak) {
    // Takes the smaller from the larger, as an unsigned difference would wrap below zero.
    const uint32_t d = a > b ? a - b : b - a;
    const double scaled = static_cast<double>(d) / peak;
    squares += scaled * scaled;
    ++samples;
    largest = std::max(largest, d);
  }
  double Psnr() const {
    // With differences scaled to 0..1 the peak is 1, so the PSNR is the inverse of the mean square
    // in dB: 100 samples with one at full difference give 10 * log10(100 / 1) = 20. Zero squares,
    // also when no sample was added, would divide by zero.
    if (squares == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(static_cast<double>(samples) / squares);
  }
};

bool RawComparable(const LoadedFrame& a, const LoadedFrame& b) {
  // A record cut short fails the size test, so the raw loops can index both buffers by the size of
  // one.
  return a.frm && b.frm && a.type == b.type && a.width == b.width && a.height == b.height &&
         !a.raw.empty() && a.raw.size() == PictureBytesNeeded(a.type, a.width, a.height) &&
         b.raw.size() == a.raw.size();
}

}  // namespace

FrameComparison CompareFrames(const LoadedFrame& a, const LoadedFrame& b) {
  FrameComparison comparison;
  Sums sums;
  if (RawComparable(a, b)) {
    comparison.rawSamples = true;
    const std::size_t rowBytes = a.raw.size() / static_cast<std::size_t>(a.height);
    const bool pairs = a.type == 0 || (a.type >= 3 && a.type <= 5) || a.type >= 8;
    if (pairs || a.type == 2) {
      // Every byte is a sample, the second half of a last odd pair too.
      for (std::size_t i = 0; i < a.raw.size(); ++i) sums.Add(a.raw[i], b.raw[i], 255);
    } else {
      for (int32_t r = 0; r < a.height; ++r) {
        const uint8_t* rowA = a.raw.data() + static_cast<std::size_t>(r) * rowBytes;
        const uint8_t* rowB = b.raw.data() + static_cast<std::size_t>(r) * rowBytes;
        for (int32_t x = 0; x < a.width; ++x) {
          const std::vector<RawField> fa = RawFieldsOf(a.type, rowA, rowBytes, x);
          const std::vector<RawField> fb = RawFieldsOf(b.type, rowB, rowBytes, x);
          for (std::size_t f = 0; f < fa.size(); ++f) {
            // The peak follows the depth of the field, 31 for 5 bits and 1023 for 10, so fields of
            // unequal depth weigh alike.
            sums.Add(fa[f].value, fb[f].value, (1u << fa[f].bits) - 1);
          }
        }
      }
    }
  } else {
    comparison.sizesDiffer = a.width != b.width || a.height != b.height;
    const int32_t width = std::min(a.width, b.width);
    const int32_t height = std::min(a.height, b.height);
    for (int32_t r = 0; r < height; ++r) {
      // Aligns the top lines: with heights 480 and 400, r = 0 reads stored rows 479 and 399. Only
      // 3 * width bytes are compared, which leaves out the padding of the stride.
      const uint8_t* rowA = a.bgr.data() + static_cast<std::size_t>(a.height - 1 - r) * a.stride;
      const uint8_t* rowB = b.bgr.data() + static_cast<std::size_t>(b.height - 1 - r) * b.stride;
      for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(width); ++i) {
        sums.Add(rowA[i], rowB[i], 255);
      }
    }
  }
  comparison.psnr = sums.Psnr();
  comparison.largest = sums.largest;
  return comparison;
}

LoadedFrame DifferenceOf(const LoadedFrame& a, const LoadedFrame& b) {
  LoadedFrame difference;
  difference.record = a.record;
  difference.width = std::min(a.width, b.width);
  difference.height = std::min(a.height, b.height);
  difference.stride = Bitmap24Stride(difference.width);
  // Filled with zeros because the loop below does not write the padding at the row ends.
  difference.bgr.assign(difference.stride * static_cast<std::size_t>(difference.height), 0);
  for (int32_t y = 0; y < difference.height; ++y) {
    const uint8_t* rowA = a.bgr.data() + static_cast<std::size_t>(a.height - 1 - y) * a.stride;
    const uint8_t* rowB = b.bgr.data() + static_cast<std::size_t>(b.height - 1 - y) * b.stride;
    uint8_t* out = difference.bgr.data() +
                   static_cast<std::size_t>(difference.height - 1 - y) * difference.stride;
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(difference.width); ++i) {
      out[i] = static_cast<uint8_t>(std::abs(int{rowA[i]} - int{rowB[i]}));
    }
  }
  return difference;
}
