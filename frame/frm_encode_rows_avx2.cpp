#include <immintrin.h>

#include <array>

#include "frame/frm_encode_rows.h"
#include "frame/yuv422_row_encode.h"

// Sixteen pixels per step in integers. Each of RgbToYuv's results is the
// exact sum in thousandths, s = 299 R + 587 G + 114 B for Y,
// 500 B - 331 G - 169 R + 128000 for U and 500 R - 419 G - 81 B + 128000
// for V (all in [0, 256000], formed with madd), truncated: floor(s / 1000),
// which the float product s x fl(0.001) truncates to exactly in this range.
// Where s is not a multiple of 1000 it lies at least 0.001 from a whole
// number, far beyond the doubles' rounding error, so the reference agrees.
// Where it is a multiple, the reference's double may land just below: never
// for V; for Y and U such lanes are flagged and patched, greys from bit
// tables (every grey is flagged), the others from RgbToYuvTables.

namespace {

// The bytes of four pixels within each 128-bit lane as words, the lane's
// pixels in the order 0, 2, 1, 3 (the first pixels of its two pairs, then
// the second ones). `blueGreen` gives (B, G) word pairs, otherwise (R, 0).
// `lowOffset` and `highOffset` are where the lanes' first pixels start.
constexpr std::array<uint8_t, 32> WordMask(std::size_t lowOffset, std::size_t highOffset,
                                           bool blueGreen) {
  constexpr std::size_t kPixelOfSlot[4] = {0, 2, 1, 3};
  std::array<uint8_t, 32> mask{};
  for (std::size_t lane = 0; lane < 2; ++lane) {
    const std::size_t offset = lane == 0 ? lowOffset : highOffset;
    for (std::size_t word = 0; word < 8; ++word) {
      const std::size_t pixel = kPixelOfSlot[word / 2];
      const std::size_t at = 16 * lane + 2 * word;
      mask[at + 1] = 0x80;
      if (blueGreen) {
        mask[at] = static_cast<uint8_t>(offset + 3 * pixel + word % 2);
      } else {
        mask[at] = word % 2 == 0 ? static_cast<uint8_t>(offset + 3 * pixel + 2) : 0x80;
      }
    }
  }
  return mask;
}

// Per lane, bytes [Y of a0 a2 a1 a3 b0 b2 b1 b3, U of 4 pairs, V of 4 pairs]
// (a: the lane's pixels from the first load, b: from the second) to the
// lane's four groups in the layout.
constexpr std::array<uint8_t, 32> GroupMask(Yuv422Layout l) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t lane = 0; lane < 2; ++lane) {
    for (std::size_t pair = 0; pair < 4; ++pair) {
      uint8_t* group = mask.data() + 16 * lane + 4 * pair;
      group[l.y0] = static_cast<uint8_t>(4 * (pair / 2) + pair % 2);
      group[l.y1] = static_cast<uint8_t>(4 * (pair / 2) + 2 + pair % 2);
      group[l.u] = static_cast<uint8_t>(8 + pair);
      group[l.v] = static_cast<uint8_t>(12 + pair);
    }
  }
  return mask;
}

// Per lane, words [Y of a0 a2 a1 a3 b0 b2 b1 b3] to a0 a1 a2 a3 b0 b1 b2 b3,
// each word's bytes swapped (big-endian samples).
constexpr std::array<uint8_t, 32> SampleMask() {
  constexpr std::size_t kWordOfPixel[8] = {0, 2, 1, 3, 4, 6, 5, 7};
  std::array<uint8_t, 32> mask{};
  for (std::size_t lane = 0; lane < 2; ++lane) {
    for (std::size_t pixel = 0; pixel < 8; ++pixel) {
      mask[16 * lane + 2 * pixel] = static_cast<uint8_t>(2 * kWordOfPixel[pixel] + 1);
      mask[16 * lane + 2 * pixel + 1] = static_cast<uint8_t>(2 * kWordOfPixel[pixel]);
    }
  }
  return mask;
}

template <std::size_t N>
__attribute__((target("avx2"), always_inline)) inline __m256i Load(
    const std::array<uint8_t, N>& bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes.data()));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Coefficients(int16_t first,
                                                                           int16_t second) {
  return _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16 | static_cast<uint16_t>(first)));
}

// The sums of thousandths for eight pixels.
__attribute__((target("avx2"), always_inline)) inline __m256i Sums(__m256i blueGreen, __m256i red,
                                                                   int16_t blue, int16_t green,
                                                                   int16_t redCoefficient,
                                                                   int32_t bias) {
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueGreen, Coefficients(blue, green)),
                                           _mm256_madd_epi16(red, Coefficients(redCoefficient, 0))),
                          _mm256_set1_epi32(bias));
}

// floor(s / 1000) of eight sums, and the lanes where s is a multiple of
// 1000: there the product lies within 0.00003 above the whole number,
// elsewhere at least 0.00097 past it.
struct Units {
  __m256i units;
  __m256i whole;
};

__attribute__((target("avx2"), always_inline)) inline Units Thousandths(__m256i sums) {
  const __m256 exact = _mm256_mul_ps(_mm256_cvtepi32_ps(sums), _mm256_set1_ps(0.001f));
  const __m256 units = _mm256_round_ps(exact, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256 whole =
      _mm256_cmp_ps(_mm256_sub_ps(exact, units), _mm256_set1_ps(0.0005f), _CMP_LT_OQ);
  return {_mm256_cvtps_epi32(units), _mm256_castps_si256(whole)};
}

// Sixteen pixels from two loads of two lanes each.
struct Pixels {
  __m256i blueGreenA, redA;  // pixels 0-3 | 4-7
  __m256i blueGreenB, redB;  // pixels 8-11 | 12-15
};

__attribute__((target("avx2"), always_inline)) inline Pixels LoadPixels(const uint8_t* bgr) {
  static constexpr auto kBlueGreenA = WordMask(0, 0, true);
  static constexpr auto kRedA = WordMask(0, 0, false);
  static constexpr auto kBlueGreenB = WordMask(0, 4, true);
  static constexpr auto kRedB = WordMask(0, 4, false);
  const __m256i a = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 12)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr)));
  const __m256i b = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 32)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 24)));
  return {_mm256_shuffle_epi8(a, Load(kBlueGreenA)), _mm256_shuffle_epi8(a, Load(kRedA)),
          _mm256_shuffle_epi8(b, Load(kBlueGreenB)), _mm256_shuffle_epi8(b, Load(kRedB))};
}

// Bit g of word g / 32: whether grey g has a luma (or U) one below.
struct GreyBelow {
  alignas(32) std::array<uint32_t, 8> luma{};
  alignas(32) std::array<uint32_t, 8> chroma{};
};

const GreyBelow& GetGreyBelow() {
  static const GreyBelow below = [] {
    GreyBelow b;
    for (unsigned g = 0; g < 256; ++g) {
      const auto c = static_cast<uint8_t>(g);
      const Yuv yuv = RgbToYuv(c, c, c);
      if (yuv.y != g) b.luma[g / 32] |= 1u << (g % 32);
      if (yuv.u != 128) b.chroma[g / 32] |= 1u << (g % 32);
    }
    return b;
  }();
  return below;
}

// Subtracts the grey tables' correction from the flagged grey lanes and
// returns the flags left.
__attribute__((target("avx2"), always_inline)) inline __m256i PatchGreys(
    __m256i& values, __m256i flags, __m256i blueGreen, __m256i red,
    const std::array<uint32_t, 8>& table) {
  const __m256i grey =
      _mm256_cmpeq_epi32(blueGreen, _mm256_or_si256(red, _mm256_slli_epi32(red, 16)));
  const __m256i words = _mm256_permutevar8x32_epi32(
      _mm256_load_si256(reinterpret_cast<const __m256i*>(table.data())), _mm256_srli_epi32(red, 5));
  const __m256i bits = _mm256_and_si256(
      _mm256_srlv_epi32(words, _mm256_and_si256(red, _mm256_set1_epi32(31))), _mm256_set1_epi32(1));
  values = _mm256_sub_epi32(values, _mm256_and_si256(bits, _mm256_and_si256(grey, flags)));
  return _mm256_andnot_si256(grey, flags);
}

// Recomputes the flagged lanes with `compute(lane)`.
template <typename Compute>
__attribute__((target("avx2"))) void PatchLanes(__m256i& values, __m256i flags,
                                                const Compute& compute) {
  auto lanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(flags)));
  if (lanes == 0) return;
  alignas(32) std::array<int32_t, 8> v;
  _mm256_store_si256(reinterpret_cast<__m256i*>(v.data()), values);
  for (; lanes != 0; lanes &= lanes - 1) {
    const auto lane = static_cast<std::size_t>(__builtin_ctz(lanes));
    v[lane] = compute(lane);
  }
  values = _mm256_load_si256(reinterpret_cast<const __m256i*>(v.data()));
}

// Pixel of lane `lane` of a luma vector from the first load (+ 8 for the
// second): 0, 2, 1, 3 | 4, 6, 5, 7.
constexpr std::size_t LumaPixel(std::size_t lane) {
  constexpr std::size_t kPixelOfSlot[4] = {0, 2, 1, 3};
  return 4 * (lane / 4) + kPixelOfSlot[lane % 4];
}

// Pair of lane `lane` of a chroma vector: 0, 1, 4, 5 | 2, 3, 6, 7.
constexpr std::size_t ChromaPair(std::size_t lane) {
  return 2 * (lane / 4) + lane % 2 + 4 * ((lane % 4) / 2);
}

__attribute__((target("avx2"), noinline)) void PatchLumas(const uint8_t* bgr, __m256i& lumas,
                                                          __m256i flags, std::size_t firstPixel) {
  const RgbToYuvTables& tables = GetRgbToYuvTables();
  PatchLanes(lumas, flags, [&](std::size_t lane) {
    const uint8_t* pixel = bgr + 3 * (firstPixel + LumaPixel(lane));
    return tables.Luma(pixel[2], pixel[1], pixel[0]);
  });
}

__attribute__((target("avx2"), noinline)) void PatchChroma(const uint8_t* bgr, __m256i& chroma,
                                                           __m256i flags) {
  const RgbToYuvTables& tables = GetRgbToYuvTables();
  PatchLanes(chroma, flags, [&](std::size_t lane) {
    const uint8_t* pixel = bgr + 6 * ChromaPair(lane);
    return tables.Convert(pixel[2], pixel[1], pixel[0]).u;
  });
}

__attribute__((target("avx2"), always_inline)) inline bool Any(__m256i flags) {
  return !_mm256_testz_si256(flags, flags);
}

// The lumas of sixteen pixels: a0 a2 a1 a3 | 4-7 and b likewise, as words
// per lane [a..., b...].
__attribute__((target("avx2"), always_inline)) inline __m256i SixteenLumas(const uint8_t* bgr,
                                                                           const Pixels& p) {
  Units lumaA = Thousandths(Sums(p.blueGreenA, p.redA, 114, 587, 299, 0));
  Units lumaB = Thousandths(Sums(p.blueGreenB, p.redB, 114, 587, 299, 0));
  if (Any(_mm256_or_si256(lumaA.whole, lumaB.whole))) {
    const std::array<uint32_t, 8>& below = GetGreyBelow().luma;
    const __m256i othersA = PatchGreys(lumaA.units, lumaA.whole, p.blueGreenA, p.redA, below);
    const __m256i othersB = PatchGreys(lumaB.units, lumaB.whole, p.blueGreenB, p.redB, below);
    if (Any(_mm256_or_si256(othersA, othersB))) [[unlikely]] {
      PatchLumas(bgr, lumaA.units, othersA, 0);
      PatchLumas(bgr, lumaB.units, othersB, 8);
    }
  }
  return _mm256_packs_epi32(lumaA.units, lumaB.units);
}

// One luma byte per pixel.
__attribute__((target("avx2"))) std::size_t EncodeRaw8Avx2(const uint8_t* bgr, std::size_t width,
                                                           uint8_t* out) {
  // Per lane a0 a2 a1 a3 b0 b2 b1 b3 to a0-a3 b0-b3.
  const __m256i order = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, -1, -1, -1, -1, -1, -1, -1, -1, 0,
                                         2, 1, 3, 4, 6, 5, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i quarters = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* source = bgr + 3 * x;
    const __m256i lumas = SixteenLumas(source, LoadPixels(source));
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(lumas, lumas), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, quarters)));
  }
  const RgbToYuvTableConversion conversion{GetRgbToYuvTables()};
  for (; x < width; ++x) out[x] = conversion.Luma(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
  return width;
}

// Big-endian samples of luma << shift.
__attribute__((target("avx2"))) std::size_t EncodeRaw16Avx2(unsigned shift, const uint8_t* bgr,
                                                            std::size_t width, uint8_t* out) {
  static constexpr auto kSamples = SampleMask();
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* source = bgr + 3 * x;
    const __m256i samples = _mm256_sll_epi16(SixteenLumas(source, LoadPixels(source)), count);
    const __m256i ordered = _mm256_shuffle_epi8(samples, Load(kSamples));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x),
                        _mm256_permute4x64_epi64(ordered, 0xD8));
  }
  const RgbToYuvTableConversion conversion{GetRgbToYuvTables()};
  for (; x < width; ++x) {
    const unsigned sample =
        static_cast<unsigned>(conversion.Luma(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x])) << shift;
    out[2 * x] = static_cast<uint8_t>(sample >> 8);
    out[2 * x + 1] = static_cast<uint8_t>(sample);
  }
  return 2 * width;
}

template <Yuv422Layout L>
__attribute__((target("avx2"))) std::size_t EncodeYuv422Avx2(const uint8_t* bgr, std::size_t width,
                                                             uint8_t* out) {
  static constexpr auto kGroups = GroupMask(L);
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* source = bgr + 3 * x;
    const Pixels p = LoadPixels(source);
    const __m256i lumas = SixteenLumas(source, p);
    // The first pixels of the eight pairs: 0, 2, 8, 10 | 4, 6, 12, 14.
    const __m256i blueGreen = _mm256_unpacklo_epi64(p.blueGreenA, p.blueGreenB);
    const __m256i red = _mm256_unpacklo_epi64(p.redA, p.redB);
    Units u = Thousandths(Sums(blueGreen, red, 500, -331, -169, 128000));
    const Units v = Thousandths(Sums(blueGreen, red, -81, -419, 500, 128000));
    if (Any(u.whole)) {
      const __m256i others = PatchGreys(u.units, u.whole, blueGreen, red, GetGreyBelow().chroma);
      if (Any(others)) [[unlikely]] {
        PatchChroma(source, u.units, others);
      }
    }
    const __m256i bytes = _mm256_packus_epi16(lumas, _mm256_packs_epi32(u.units, v.units));
    const __m256i groups = _mm256_shuffle_epi8(bytes, Load(kGroups));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x),
                        _mm256_permute4x64_epi64(groups, 0xD8));
  }
  EncodeYuv422Pairs<L>(bgr + 3 * x, width - x, out + 2 * x,
                       RgbToYuvTableConversion{GetRgbToYuvTables()});
  return 4 * ((width + 1) / 2);
}

}  // namespace

std::size_t EncodeFrmRowAvx2(PictureType type, const uint8_t* sourceRow, int32_t width,
                             uint8_t* rowBuffer) {
  if (width <= 0) return 0;
  const auto w = static_cast<std::size_t>(width);
  switch (type) {
    case PictureType::kUyvy8:
    case PictureType::kUyvy16:
      return EncodeYuv422Avx2<kUyvyLayout>(sourceRow, w, rowBuffer);
    case PictureType::kYuy2_8:
    case PictureType::kYuy2_16:
      return EncodeYuv422Avx2<kYuy2Layout>(sourceRow, w, rowBuffer);
    case PictureType::kYvyu8:
      return EncodeYuv422Avx2<kYvyuLayout>(sourceRow, w, rowBuffer);
    case PictureType::kVyuy8:
    case PictureType::kVyuy16:
      return EncodeYuv422Avx2<kVyuyLayout>(sourceRow, w, rowBuffer);
    case PictureType::kRaw8:
      return EncodeRaw8Avx2(sourceRow, w, rowBuffer);
    case PictureType::kRaw10:
      return EncodeRaw16Avx2(2, sourceRow, w, rowBuffer);
    case PictureType::kRaw12:
      return EncodeRaw16Avx2(4, sourceRow, w, rowBuffer);
    case PictureType::kRgb565:
      return EncodeRgb565Row(sourceRow, w, rowBuffer);
  }
  return 0;
}
