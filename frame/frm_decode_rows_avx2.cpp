#include <immintrin.h>

#include <algorithm>
#include <array>

#include "frame/avx2_constants.h"
#include "frame/bgr_interleave_mask.h"
#include "frame/frm_decode_rows.h"
#include "frame/yuv422_row_decode.h"
#include "frame/yuv_to_bgr.h"

// Thirty-two pixels (sixteen groups) per step, in two halves of 16-bit
// lanes. Each channel is Y plus floor(offset in thousandths / 1000), as in
// YuvToBgrTables, with u = U - 128 and v = V - 128 as signed bytes:
// - red and blue: floor(1.402 v) and floor(1.772 u), each one signed
//   product of 256 v or 256 u whose exactness the sweep over all inputs
//   proves;
// - green: x = -344 u - 714 v; floor(x / 8) = -(43 u + 89 v) - ceil(v / 4)
//   is formed exactly in 16 bits, biased to a positive e, and divided as
//   floor(e / 125) = (e * 33555) >> 22, exact below 59074.
// The chroma is averaged inverted (255 - U, 255 - V), so that the
// rounded-down mean of the second pixel is one pavgb.
// Where x is a multiple of 1000 other than 0 the reference's double may
// land just below the whole number. Such pixels have v a multiple of 4 and
// the low six bits of (e * 33555) >> 16 zero (as have a few others); their
// green is recomputed from the reference's formula.

namespace {

// Within each 128-bit lane: four groups, eight pixels, one 16-bit word per
// pixel; 0x80 zeroes a byte.
enum class Pick { kY, kChroma };

constexpr std::array<uint8_t, 32> PickMask(Yuv422Layout l, Pick pick) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t word = 0; word < 16; ++word) {
    const std::size_t pixel = word % 8;
    const auto group = static_cast<uint8_t>(4 * (pixel / 2));
    if (pick == Pick::kY) {
      mask[2 * word] = static_cast<uint8_t>(group + (pixel % 2 == 0 ? l.y0 : l.y1));
      mask[2 * word + 1] = 0x80;
    } else {
      mask[2 * word] = static_cast<uint8_t>(group + l.u);
      mask[2 * word + 1] = static_cast<uint8_t>(group + l.v);
    }
  }
  return mask;
}

constexpr std::array<uint16_t, 16> Splat(uint16_t value) {
  std::array<uint16_t, 16> words{};
  words.fill(value);
  return words;
}

// The loop's constants. Reached through a pointer the compiler cannot see
// through, so that they are read from memory as operands rather than
// rebuilt from immediates in every step.
struct Constants {
  std::array<uint16_t, 16> signedFlip = Splat(0x7F7F);
  std::array<uint16_t, 16> highBytes = Splat(0xFF00);
  std::array<uint16_t, 16> redFactor = Splat(11485);
  std::array<uint16_t, 16> blueFactor = Splat(3629);
  std::array<uint16_t, 16> greenFactors = Splat(89 << 8 | 43);
  std::array<uint16_t, 16> greenBias = Splat(16843);
  std::array<uint16_t, 16> byOneTwentyFive = Splat(33555);
  std::array<uint16_t, 16> greenUnbias = Splat(135);
  std::array<uint16_t, 16> wholeBits = Splat(0x033F);
};
constexpr Constants kConstants;

// Sixteen pixels in 16-bit lanes, each 128-bit lane eight of them.
struct Channels {
  __m256i blue;
  __m256i green;
  __m256i red;
  __m256i suspect;  // all ones where green may need the reference
};

template <Yuv422Layout L>
__attribute__((target("avx2"), always_inline)) inline Channels Sixteen(const uint8_t* group,
                                                                       const Constants* c) {
  static constexpr auto kPickY = PickMask(L, Pick::kY);
  static constexpr auto kPickChroma = PickMask(L, Pick::kChroma);
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i groups = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
  const __m256i nextGroups = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 4));
  const __m256i y = _mm256_shuffle_epi8(groups, Load(kPickY));
  // Per pixel (255 - U) | (255 - V) << 8: the pair's own for the first
  // pixel, the mean with the next group's for the second.
  const __m256i own = _mm256_shuffle_epi8(_mm256_xor_si256(groups, ones), Load(kPickChroma));
  const __m256i next = _mm256_shuffle_epi8(_mm256_xor_si256(nextGroups, ones), Load(kPickChroma));
  const __m256i inverted = _mm256_avg_epu8(own, _mm256_blend_epi16(own, next, 0xAA));
  // u | v << 8 as signed bytes.
  const __m256i chroma = _mm256_xor_si256(inverted, Load(c->signedFlip));

  const __m256i red = _mm256_add_epi16(
      y,
      _mm256_srai_epi16(
          _mm256_mulhi_epi16(_mm256_and_si256(chroma, Load(c->highBytes)), Load(c->redFactor)), 5));
  const __m256i blue = _mm256_add_epi16(
      y,
      _mm256_srai_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(chroma, 8), Load(c->blueFactor)), 3));
  // floor((256 - V) / 4) = 32 - ceil(v / 4): ceil((255 - V) / 2) in the
  // high byte, halved again; e = floor(x / 8) + 16875.
  const __m256i quarter = _mm256_srli_epi16(_mm256_avg_epu8(inverted, zero), 9);
  const __m256i eighths = _mm256_sub_epi16(_mm256_add_epi16(quarter, Load(c->greenBias)),
                                           _mm256_maddubs_epi16(Load(c->greenFactors), chroma));
  const __m256i scaled = _mm256_mulhi_epu16(eighths, Load(c->byOneTwentyFive));
  const __m256i green =
      _mm256_add_epi16(_mm256_sub_epi16(y, Load(c->greenUnbias)), _mm256_srli_epi16(scaled, 6));
  // v's low two bits beside the quotient's six fraction bits: all zero
  // where x may be a whole multiple of 1000; zero chroma is exact.
  const __m256i whole = _mm256_cmpeq_epi16(
      _mm256_and_si256(_mm256_blendv_epi8(scaled, chroma, Load(c->highBytes)), Load(c->wholeBits)),
      zero);
  const __m256i suspect = _mm256_andnot_si256(_mm256_cmpeq_epi16(chroma, zero), whole);
  return {blue, green, red, suspect};
}

// The BGR bytes of sixteen pixels to out[0..47]; RedHalf says which half
// of each lane of `reds` holds their red bytes.
template <std::size_t RedHalf>
__attribute__((target("avx2"), always_inline)) inline void Store(uint8_t* out, __m256i blueGreen,
                                                                 __m256i reds) {
  static constexpr auto kFirstBlueGreen = InterleaveMask(0, false, 0);
  static constexpr auto kFirstRed = InterleaveMask(0, true, 8 * RedHalf);
  static constexpr auto kLastBlueGreen = InterleaveMask(16, false, 0);
  static constexpr auto kLastRed = InterleaveMask(16, true, 8 * RedHalf);
  const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kFirstBlueGreen)),
                                        _mm256_shuffle_epi8(reds, Load(kFirstRed)));
  const __m256i last = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kLastBlueGreen)),
                                       _mm256_shuffle_epi8(reds, Load(kLastRed)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(last));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(last, 1));
}

// One bit per pixel of thirty-two from the suspects of their halves
// (pixels 0-15 and 16-31): bits 0-7 and 16-23 for the first half's
// pixels 0-7 and 8-15, bits 8-15 and 24-31 for the second half's.
__attribute__((target("avx2"), always_inline)) inline uint32_t Marks(__m256i first,
                                                                     __m256i second) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(first, second)));
}

// The green byte of the marked pixels of the thirty-two at `group`, from
// the reference's formula.
template <Yuv422Layout L>
__attribute__((target("avx2"), noinline)) void PatchGreens(const uint8_t* group, uint8_t* out,
                                                           uint32_t marks) {
  for (; marks != 0; marks &= marks - 1) {
    const auto bit = static_cast<std::size_t>(__builtin_ctz(marks));
    const std::size_t pixel = bit % 8 + 16 * (bit / 8 % 2) + 8 * (bit / 16);
    const uint8_t* own = group + 4 * (pixel / 2);
    const bool second = pixel % 2 != 0;
    const uint8_t u = second ? MeanOfChroma(own[L.u], own[4 + L.u]) : own[L.u];
    const uint8_t v = second ? MeanOfChroma(own[L.v], own[4 + L.v]) : own[L.v];
    uint8_t bgr[3];
    YuvToBgrPlain(own[second ? L.y1 : L.y0], u, v, bgr);
    out[3 * pixel + 1] = bgr[1];
  }
}

template <Yuv422Layout L>
__attribute__((target("avx2"))) void DecodeYuv422Avx2(std::span<const uint8_t> source, uint8_t* bgr,
                                                      std::size_t width) {
  const Constants* c = &kConstants;
  asm("" : "+r"(c));
  const uint8_t* src = source.data();
  const std::size_t inner = Yuv422InnerPairs(source.size(), width);
  std::size_t p = 0;
  // Sixteen pairs read seventeen groups: the last only for its chroma.
  // The pixels whose green may need the reference are marked per step and
  // patched after a stretch of steps, away from the vector loop.
  constexpr std::size_t kSteps = 64;
  std::array<uint32_t, kSteps> marks;
  std::array<uint8_t, kSteps> marked;
  while (p + 16 <= inner) {
    const std::size_t steps = std::min(kSteps, (inner - p) / 16);
    for (std::size_t k = 0; k < steps; ++k) {
      const uint8_t* group = src + 4 * (p + 16 * k);
      uint8_t* out = bgr + 6 * (p + 16 * k);
      const Channels a = Sixteen<L>(group, c);
      const Channels b = Sixteen<L>(group + 32, c);
      const __m256i reds = _mm256_packus_epi16(a.red, b.red);
      Store<0>(out, _mm256_packus_epi16(a.blue, a.green), reds);
      Store<1>(out + 48, _mm256_packus_epi16(b.blue, b.green), reds);
      marks[k] = Marks(a.suspect, b.suspect);
    }
    std::size_t count = 0;
    for (std::size_t k = 0; k < steps; ++k) {
      marked[count] = static_cast<uint8_t>(k);
      count += marks[k] != 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t k = marked[i];
      PatchGreens<L>(src + 4 * (p + 16 * k), bgr + 6 * (p + 16 * k), marks[k]);
    }
    p += 16 * steps;
  }
  if (p + 8 <= inner) {
    const uint8_t* group = src + 4 * p;
    uint8_t* out = bgr + 6 * p;
    const Channels a = Sixteen<L>(group, c);
    Store<0>(out, _mm256_packus_epi16(a.blue, a.green), _mm256_packus_epi16(a.red, a.red));
    PatchGreens<L>(group, out, Marks(a.suspect, _mm256_setzero_si256()));
    p += 8;
  }
  const YuvToBgrTables& tables = GetYuvToBgrTables();
  DecodeYuv422Pairs<L>(
      source, bgr, width,
      [&tables](uint8_t y, uint8_t u, uint8_t v, uint8_t* out) { tables.Convert(y, u, v, out); },
      p);
}

}  // namespace

void DecodeYuv422RowAvx2(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                         std::size_t width) {
  switch (order) {
    case Yuv422Order::kUyvy:
      return DecodeYuv422Avx2<kUyvyLayout>(source, bgr, width);
    case Yuv422Order::kYuy2:
      return DecodeYuv422Avx2<kYuy2Layout>(source, bgr, width);
    case Yuv422Order::kYvyu:
      return DecodeYuv422Avx2<kYvyuLayout>(source, bgr, width);
    case Yuv422Order::kVyuy:
      return DecodeYuv422Avx2<kVyuyLayout>(source, bgr, width);
  }
}
