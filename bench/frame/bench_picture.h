#pragma once

// The picture the frame benchmarks code: its size, and random bytes for
// its rows, the same on every run.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline constexpr int32_t kWidth = 1920;
inline constexpr int32_t kHeight = 1080;
inline constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

inline std::vector<uint8_t> RandomBytes(std::size_t n) {
  std::mt19937 random(1);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}
