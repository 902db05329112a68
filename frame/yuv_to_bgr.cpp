/*
 * Fills the integer conversion tables and records where they would differ from YuvToBgrPlain in
 * green.
 */
#include "frame/yuv_to_bgr.h"

YuvToBgrTables::YuvToBgrTables() {
  for (int i = 0; i < static_cast<int>(clamped_.size()); ++i) clamped_[i] = Clamp(i - kClampBias);
  for (int c = 0; c < 256; ++c) {
    redOffset_[c] = static_cast<int16_t>(FloorThousandths(1402 * (c - 128)) + kClampBias);
    blueOffset_[c] = static_cast<int16_t>(FloorThousandths(1772 * (c - 128)) + kClampBias);
    greenU_[c] = -344 * (c - 128);
    greenV_[c] = -714 * (c - 128);
  }
  for (unsigned pair = 0; pair < 256 * 256; ++pair) {
    const auto u = static_cast<uint8_t>(pair >> 8);
    const auto v = static_cast<uint8_t>(pair);
    const int thousandths = greenU_[u] + greenV_[v];
    // Only whole offsets can differ: u = 253, v = 128 gives -43000 and is examined, u = 129 gives
    // -344 and is skipped.
    if (thousandths % 1000 != 0) continue;
    BelowSet set{pair, {}};
    for (int y = 0; y < 256; ++y) {
      uint8_t bgr[3];
      YuvToBgrPlain(static_cast<uint8_t>(y), u, v, bgr);
      if (bgr[1] != Clamp(y + FloorThousandths(thousandths))) {
        // Luma 70 sets bit 6 of word 1.
        set.lumas[y >> 6] |= uint64_t{1} << (y & 63);
      }
    }
    if (set.lumas == std::array<uint64_t, 4>{}) continue;
    // Pairs come in ascending order, which leaves below_ sorted for the binary search in Below.
    below_.push_back(set);
    hasBelow_[pair >> 6] |= uint64_t{1} << (pair & 63);
  }
}

// Call this only for a pair whose bit is set in hasBelow_, since the search result is used as
// found.
int YuvToBgrTables::Below(unsigned pair, uint8_t y) const {
  const auto set = std::lower_bound(below_.begin(), below_.end(), pair,
                                    [](const BelowSet& s, unsigned p) { return s.pair < p; });
  return static_cast<int>((set->lumas[y >> 6] >> (y & 63)) & 1);
}

const YuvToBgrTables& GetYuvToBgrTables() {
  static const YuvToBgrTables tables;
  return tables;
}
