#include <immintrin.h>

#include <algorithm>
#include <array>

#include "frame/avx2_constants.h"
#include "frame/bayer_demosaic_pixels.h"
#include "frame/bayer_demosaic_rows.h"
#include "frame/bgr_interleave_mask.h"

// Sixteen pixels a step, from column 2 on while the step's neighbours lie in
// the row; the columns near the edges (mirrored, or blocks copied) and the
// rest of the row are left to the plain pixels. The steps start at even
// columns, so the lanes of even and odd columns are fixed.

namespace {

// Samples x .. x+15 of a row as 16-bit values.
template <bool kWords>
__attribute__((target("avx2"), always_inline)) inline __m256i Samples(const uint8_t* row,
                                                                      std::size_t x, __m256i mask) {
  if constexpr (kWords) {
    static constexpr auto kSwap = SwapMask();
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x));
    return _mm256_and_si256(_mm256_shuffle_epi8(words, Load(kSwap)), mask);
  } else {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  }
}

// Blue, green and red of sixteen pixels, each 16-bit value at most 255 or
// saturating to it, as 48 BGR bytes.
__attribute__((target("avx2"), always_inline)) inline void Store(uint8_t* out, __m256i blue,
                                                                 __m256i green, __m256i red) {
  static constexpr auto kFirstBlueGreen = InterleaveMask(0, false, 0);
  static constexpr auto kFirstRed = InterleaveMask(0, true, 0);
  static constexpr auto kLastBlueGreen = InterleaveMask(16, false, 0);
  static constexpr auto kLastRed = InterleaveMask(16, true, 0);
  const __m256i blueGreen = _mm256_packus_epi16(blue, green);
  const __m256i reds = _mm256_packus_epi16(red, red);
  const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kFirstBlueGreen)),
                                        _mm256_shuffle_epi8(reds, Load(kFirstRed)));
  const __m256i last = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kLastBlueGreen)),
                                       _mm256_shuffle_epi8(reds, Load(kLastRed)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(last));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(last, 1));
}

// Where the row's greens are: all bits of the 16-bit lanes of green sites.
__attribute__((target("avx2"), always_inline)) inline __m256i GreenLanes(BayerRowColours colours) {
  return _mm256_set1_epi32(colours.greenFirst ? 0x0000FFFF : static_cast<int>(0xFFFF0000u));
}

// Pixels whose whole neighbourhood lies in the row: steps x = 2, 18, ...
// while x + 18 <= width.
std::size_t VectorEnd(std::size_t width) {
  return width < 20 ? 2 : 2 + ((width - 20) / 16 + 1) * 16;
}

// The weights of two terms per pixel in sixteenths, for madd over the
// terms interleaved: the even columns' pair, then the odd columns'.
__attribute__((target("avx2"), always_inline)) inline __m256i Weights(int16_t evenFirst,
                                                                      int16_t evenSecond,
                                                                      int16_t oddFirst,
                                                                      int16_t oddSecond) {
  return _mm256_setr_epi16(evenFirst, evenSecond, oddFirst, oddSecond, evenFirst, evenSecond,
                           oddFirst, oddSecond, evenFirst, evenSecond, oddFirst, oddSecond,
                           evenFirst, evenSecond, oddFirst, oddSecond);
}

// One kernel's weights of the terms (c, h1), (v1, d1), (h2, v2).
struct Kernel {
  __m256i first;
  __m256i second;
  __m256i third;
};

// The weights of the green sites' kernel on the green columns and of the
// other sites' kernel on the others.
__attribute__((target("avx2"), always_inline)) inline Kernel Kernels(
    bool greenFirst, const std::array<int16_t, 6>& green, const std::array<int16_t, 6>& other) {
  const auto& even = greenFirst ? green : other;
  const auto& odd = greenFirst ? other : green;
  return {Weights(even[0], even[1], odd[0], odd[1]), Weights(even[2], even[3], odd[2], odd[3]),
          Weights(even[4], even[5], odd[4], odd[5])};
}

// The terms of sixteen pixels interleaved in pairs, each half of the lanes
// as 32-bit pairs.
struct Terms {
  __m256i first[2];
  __m256i second[2];
  __m256i third[2];
};

// Sum of a kernel over the terms in sixteenths, rounded and reduced to the
// 8-bit scale (saturating to 16 bits; the packing clamps to 0..255).
__attribute__((target("avx2"), always_inline)) inline __m256i Estimate(const Terms& terms,
                                                                       const Kernel& kernel,
                                                                       __m128i shift) {
  const __m256i half = _mm256_set1_epi32(8);
  __m256i sums[2];
  for (int i = 0; i < 2; ++i) {
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(terms.first[i], kernel.first),
                                          _mm256_madd_epi16(terms.second[i], kernel.second)),
                         _mm256_add_epi32(_mm256_madd_epi16(terms.third[i], kernel.third), half));
    sums[i] = _mm256_sra_epi32(sum, shift);
  }
  return _mm256_packs_epi32(sums[0], sums[1]);
}

template <bool kWords>
__attribute__((target("avx2"))) void MalvarSteps(BayerRowColours colours, unsigned bits,
                                                 const BayerRowWindow& window, std::size_t end,
                                                 uint8_t* bgr) {
  const auto& [up2, up1, row, down1, down2] = window.rows;
  const __m256i mask = _mm256_set1_epi16(static_cast<int16_t>((1 << bits) - 1));
  const __m128i reduce = _mm_cvtsi32_si128(static_cast<int>(bits - 8));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(bits - 4));
  const __m256i greens = GreenLanes(colours);
  // Per pixel (c, h1, v1, d1, h2, v2): the row's chroma at a green site and
  // green elsewhere; the other chroma at a green site and elsewhere.
  const Kernel first = Kernels(colours.greenFirst, {10, 8, 0, -2, -2, 1}, {8, 4, 4, 0, -2, -2});
  const Kernel second = Kernels(colours.greenFirst, {10, 0, 8, -2, 1, -2}, {12, 0, 0, 4, -3, -3});
  for (std::size_t x = 2; x < end; x += 16) {
    const __m256i c = Samples<kWords>(row, x, mask);
    const __m256i h1 =
        _mm256_add_epi16(Samples<kWords>(row, x - 1, mask), Samples<kWords>(row, x + 1, mask));
    const __m256i h2 =
        _mm256_add_epi16(Samples<kWords>(row, x - 2, mask), Samples<kWords>(row, x + 2, mask));
    const __m256i v1 =
        _mm256_add_epi16(Samples<kWords>(up1, x, mask), Samples<kWords>(down1, x, mask));
    const __m256i v2 =
        _mm256_add_epi16(Samples<kWords>(up2, x, mask), Samples<kWords>(down2, x, mask));
    const __m256i d1 = _mm256_add_epi16(
        _mm256_add_epi16(Samples<kWords>(up1, x - 1, mask), Samples<kWords>(up1, x + 1, mask)),
        _mm256_add_epi16(Samples<kWords>(down1, x - 1, mask), Samples<kWords>(down1, x + 1, mask)));
    const Terms terms{{_mm256_unpacklo_epi16(c, h1), _mm256_unpackhi_epi16(c, h1)},
                      {_mm256_unpacklo_epi16(v1, d1), _mm256_unpackhi_epi16(v1, d1)},
                      {_mm256_unpacklo_epi16(h2, v2), _mm256_unpackhi_epi16(h2, v2)}};
    const __m256i own = _mm256_srl_epi16(c, reduce);
    const __m256i estimate = Estimate(terms, first, shift);
    const __m256i otherChroma = Estimate(terms, second, shift);
    const __m256i green = _mm256_blendv_epi8(estimate, own, greens);
    const __m256i rowChroma = _mm256_blendv_epi8(own, estimate, greens);
    Store(bgr + 3 * x, colours.redRow ? otherChroma : rowChroma, green,
          colours.redRow ? rowChroma : otherChroma);
  }
}

template <bool kWords>
__attribute__((target("avx2"))) void BilinearSteps(BayerRowColours colours, unsigned bits,
                                                   const BayerRowWindow& window, std::size_t end,
                                                   uint8_t* bgr) {
  const uint8_t* above = window.rows[1];
  const uint8_t* row = window.rows[2];
  const uint8_t* below = window.rows[3];
  const __m256i mask = _mm256_set1_epi16(static_cast<int16_t>((1 << bits) - 1));
  const __m128i reduce = _mm_cvtsi32_si128(static_cast<int>(bits - 8));
  const __m128i pairMean = _mm_cvtsi32_si128(static_cast<int>(bits - 7));
  const __m128i quadMean = _mm_cvtsi32_si128(static_cast<int>(bits - 6));
  const __m256i greens = GreenLanes(colours);
  for (std::size_t x = 2; x < end; x += 16) {
    const __m256i c = Samples<kWords>(row, x, mask);
    const __m256i h1 =
        _mm256_add_epi16(Samples<kWords>(row, x - 1, mask), Samples<kWords>(row, x + 1, mask));
    const __m256i v1 =
        _mm256_add_epi16(Samples<kWords>(above, x, mask), Samples<kWords>(below, x, mask));
    const __m256i d1 = _mm256_add_epi16(
        _mm256_add_epi16(Samples<kWords>(above, x - 1, mask), Samples<kWords>(above, x + 1, mask)),
        _mm256_add_epi16(Samples<kWords>(below, x - 1, mask), Samples<kWords>(below, x + 1, mask)));
    const __m256i own = _mm256_srl_epi16(c, reduce);
    const __m256i green =
        _mm256_blendv_epi8(_mm256_srl_epi16(_mm256_add_epi16(h1, v1), quadMean), own, greens);
    const __m256i rowChroma = _mm256_blendv_epi8(own, _mm256_srl_epi16(h1, pairMean), greens);
    const __m256i otherChroma =
        _mm256_blendv_epi8(_mm256_srl_epi16(d1, quadMean), _mm256_srl_epi16(v1, pairMean), greens);
    Store(bgr + 3 * x, colours.redRow ? otherChroma : rowChroma, green,
          colours.redRow ? rowChroma : otherChroma);
  }
}

}  // namespace

void DemosaicMalvarRowAvx2(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                           std::size_t width, uint8_t* bgr) {
  const std::size_t end = VectorEnd(width);
  if (bits == 8) {
    MalvarSteps<false>(colours, bits, window, end, bgr);
  } else {
    MalvarSteps<true>(colours, bits, window, end, bgr);
  }
  DemosaicMalvarPixels(colours, bits, window, width, 0, std::min<std::size_t>(2, width), bgr);
  DemosaicMalvarPixels(colours, bits, window, width, std::min(end, width), width, bgr);
}

void DemosaicBilinearRowAvx2(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                             std::size_t width, uint8_t* bgr) {
  if (window.edgeRow) return DemosaicBilinearRowPlain(colours, bits, window, width, bgr);
  const std::size_t end = VectorEnd(width);
  if (bits == 8) {
    BilinearSteps<false>(colours, bits, window, end, bgr);
  } else {
    BilinearSteps<true>(colours, bits, window, end, bgr);
  }
  DemosaicBilinearPixels(colours, bits, window, width, 0, std::min<std::size_t>(2, width), bgr);
  DemosaicBilinearPixels(colours, bits, window, width, std::min(end, width), width, bgr);
}
