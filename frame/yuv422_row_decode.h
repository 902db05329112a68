#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "frame/yuv422_layout.h"

// The pair loop shared by the 4:2:2 row decoders (contract in
// frm_decode_rows.h). A vector decoder handles the leading pairs itself and
// passes the first pair it left.

inline uint8_t MeanOfChroma(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) >> 1); }

// Pairs that write both pixels and have a next group to share chroma with.
inline std::size_t Yuv422InnerPairs(std::size_t sourceBytes, std::size_t width) {
  const std::size_t groups = sourceBytes / 4;
  return std::min(groups == 0 ? 0 : groups - 1, width / 2);
}

template <Yuv422Layout L, typename Convert>
void DecodeYuv422Pairs(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width,
                       const Convert& convert, std::size_t firstPair) {
  const uint8_t* src = source.data();
  const std::size_t groups = source.size() / 4;
  const std::size_t pairs = std::min(groups, (width + 1) / 2);
  const std::size_t inner = Yuv422InnerPairs(source.size(), width);
  std::size_t p = firstPair;
  for (; p < inner; ++p) {
    const uint8_t* group = src + 4 * p;
    const uint8_t u = group[L.u];
    const uint8_t v = group[L.v];
    convert(group[L.y0], u, v, bgr + 6 * p);
    convert(group[L.y1], MeanOfChroma(u, group[4 + L.u]), MeanOfChroma(v, group[4 + L.v]),
            bgr + 6 * p + 3);
  }
  for (; p < pairs; ++p) {
    const uint8_t* group = src + 4 * p;
    uint8_t u = group[L.u];
    uint8_t v = group[L.v];
    convert(group[L.y0], u, v, bgr + 6 * p);
    if (2 * p + 1 < width) {
      if (p + 1 < groups) {
        u = MeanOfChroma(u, group[4 + L.u]);
        v = MeanOfChroma(v, group[4 + L.v]);
      }
      convert(group[L.y1], u, v, bgr + 6 * p + 3);
    }
  }
  if (2 * pairs < width) std::memset(bgr + 6 * pairs, 0, 3 * (width - 2 * pairs));
}
