#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// Clamps a colour value to [0, 255] and truncates it toward zero.
inline uint8_t ClampToByte(double value) {
  if (value > 255.0) value = 255.0;
  if (value < 0.0) value = 0.0;
  return static_cast<uint8_t>(value);
}

// Full-range BT.601 YUV to one BGR pixel in double precision; the reference.
inline void YuvToBgrPlain(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) {
  const int cu = u - 128;
  const int cv = v - 128;
  const double luma = y;
  const double red = luma + 1.402 * cv;
  const double green = (luma - 0.344 * cu) - 0.714 * cv;
  const double blue = luma + 1.772 * cu;
  bgr[0] = ClampToByte(blue);
  bgr[1] = ClampToByte(green);
  bgr[2] = ClampToByte(red);
}

// The same conversion in integers. Each channel is Y plus an offset in
// thousandths (1402 v, -344 u - 714 v, 1772 u). Where that sum is not a whole
// number it lies at least 0.001 from one, far beyond the doubles' rounding
// error, so truncating the double equals flooring the exact sum. Where it is
// whole, the double may land just below it: measured from the reference when
// the tables are built (for green a few (u, v) pairs; for red and blue only
// zero chroma, where the double is exact).
class YuvToBgrTables {
 public:
  YuvToBgrTables();

  void Convert(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) const {
    const int luma = y;
    int green = luma + FloorThousandths(greenU_[u] + greenV_[v]);
    const unsigned pair = static_cast<unsigned>(u) << 8 | v;
    if ((hasBelow_[pair >> 6] >> (pair & 63)) & 1) [[unlikely]] {
      green -= Below(pair, y);
    }
    bgr[0] = clamped_[luma + blueOffset_[u]];
    bgr[1] = clamped_[green + kClampBias];
    bgr[2] = clamped_[luma + redOffset_[v]];
  }

 private:
  struct BelowSet {
    unsigned pair;
    std::array<uint64_t, 4> lumas;  // bit y: one below Y + offset
  };

  static constexpr int kClampBias = 256;

  static uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }
  // Offsets stay within +-256 units; shifted to unsigned for a cheap division.
  static int FloorThousandths(int thousandths) {
    return static_cast<int>(static_cast<unsigned>(thousandths + 256000) / 1000u) - 256;
  }
  int Below(unsigned pair, uint8_t y) const;

  // Channel values Y + offset lie in [-256, 511]; clamped_ maps them, biased
  // by 256, to bytes. The red and blue offsets carry the bias.
  std::array<uint8_t, 768> clamped_;
  std::array<int16_t, 256> redOffset_;               // floor(1.402 (v - 128)) + bias
  std::array<int16_t, 256> blueOffset_;              // floor(1.772 (u - 128)) + bias
  std::array<int32_t, 256> greenU_;                  // -344 (u - 128)
  std::array<int32_t, 256> greenV_;                  // -714 (v - 128)
  std::array<uint64_t, 256 * 256 / 64> hasBelow_{};  // bit u << 8 | v
  std::vector<BelowSet> below_;                      // sorted by pair
};

// Built once on first use.
const YuvToBgrTables& GetYuvToBgrTables();
