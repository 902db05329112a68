#pragma once

#include <cstdint>

// How the frame number steps from one frame of a capture to the next. A
// number that skips ahead by at most kMostMissingFrameNumbers numbers is a
// gap: the camera dropped the frames between. One that goes back, or skips
// further (a counter's wrap, a camera restarted, a damaged header), is a
// break in the numbering, which no count of dropped frames explains. A
// number repeated is neither: a capture that numbers no frame repeats 0.
inline constexpr int64_t kMostMissingFrameNumbers = 10000;

struct FrmNumberStep {
  enum class Kind : uint8_t { kNext, kGap, kBreak };
  Kind kind = Kind::kNext;
  uint32_t missing = 0;  // of a gap: the numbers skipped

  static FrmNumberStep Between(int32_t before, int32_t after) {
    const int64_t step = int64_t{after} - before;
    if (step == 0 || step == 1) return {};
    if (step < 0 || step - 1 > kMostMissingFrameNumbers) return {Kind::kBreak, 0};
    return {Kind::kGap, static_cast<uint32_t>(step - 1)};
  }
};
