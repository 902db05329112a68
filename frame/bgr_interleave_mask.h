#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The byte shuffle that gives BGR bytes `first` to `first` + 15 of each
// 128-bit lane's eight pixels: from [B0..B7 G0..G7] (`red` false), or from
// red bytes `redFirst` to `redFirst` + 7 of the lane (`red` true); the
// bytes the other shuffle gives are 0x80, so the two are OR-ed.
constexpr std::array<uint8_t, 32> InterleaveMask(std::size_t first, bool red,
                                                 std::size_t redFirst) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t byte = first + i % 16;
    const std::size_t pixel = byte / 3;
    const std::size_t channel = byte % 3;
    mask[i] = 0x80;
    if (byte >= 24) continue;
    if (red && channel == 2) mask[i] = static_cast<uint8_t>(redFirst + pixel);
    if (!red && channel < 2) mask[i] = static_cast<uint8_t>(8 * channel + pixel);
  }
  return mask;
}
