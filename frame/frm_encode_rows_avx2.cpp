#include <immintrin.h>

#include <algorithm>
#include <array>

#include "frame/avx2_constants.h"
#include "frame/frm_encode_rows.h"
#include "frame/yuv422_row_encode.h"

// Sixteen pixels per step in 16-bit lanes. Each of RgbToYuv's results is
// the exact sum in thousandths, s = 299 R + 587 G + 114 B for Y,
// 500 B - 331 G - 169 R + 128000 for U and 500 R - 419 G - 81 B + 128000
// for V, all in [0, 256000], truncated: floor(s / 1000). Where s is not a
// multiple of 1000 it lies at least 0.001 from a whole number, far beyond
// the doubles' rounding error, so the reference agrees. Each s is split as
// 256 h + l with byte products (pmaddubsw): for Y h = R + 2 G and
// l = 43 R + 75 G + 114 B; for U h = 2 B - R - G and l = 87 R - 75 G - 12 B;
// for V h = 2 R - 2 G and l = 93 G - 12 R - 81 B. Then
// floor(s / 8) = 32 h + floor(l / 8) (+ 16000 for U and V) fits 16 bits,
// and floor(floor(s / 8) / 125) = (floor(s / 8) * 33555) >> 22.
// Where s is a multiple of 1000 the reference's double may land just
// below: never for V; for Y and U such lanes (with a few others: s a
// multiple of 8 and the low six bits of the product's high word zero) are
// patched, greys from bit tables (every grey is such a lane), the others
// from RgbToYuvTables.

namespace {

// Sixteen pixels as words per 128-bit lane of eight: (R, G) byte pairs or
// (B, 0), taken from `a` for the lane's pixels below `split` and from `b`
// (which starts 8 bytes later) for the others.
constexpr std::array<uint8_t, 32> PairMask(bool redGreen, bool fromLater, std::size_t split) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t pixel = i % 16 / 2;
    const bool high = i % 2 != 0;
    const std::size_t offset = fromLater ? 8 : 0;
    const std::size_t byte = 3 * pixel + (redGreen ? (high ? 1 : 2) : 0);
    const bool wanted = (pixel >= split) == fromLater && (redGreen || !high);
    mask[i] = wanted ? static_cast<uint8_t>(byte - offset) : 0x80;
  }
  return mask;
}

// Per lane, bytes [Y of 8 pixels, U0 V0 U1 V1 U2 V2 U3 V3] to the lane's
// four groups in the layout.
constexpr std::array<uint8_t, 32> GroupMask(Yuv422Layout l) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t lane = 0; lane < 2; ++lane) {
    for (std::size_t pair = 0; pair < 4; ++pair) {
      uint8_t* group = mask.data() + 16 * lane + 4 * pair;
      group[l.y0] = static_cast<uint8_t>(2 * pair);
      group[l.y1] = static_cast<uint8_t>(2 * pair + 1);
      group[l.u] = static_cast<uint8_t>(8 + 2 * pair);
      group[l.v] = static_cast<uint8_t>(9 + 2 * pair);
    }
  }
  return mask;
}

// Words 0, 0, 2, 2, 4, 4, 6, 6 of each lane: the first pixels of its pairs.
constexpr std::array<uint8_t, 32> FirstPixelsMask() {
  std::array<uint8_t, 32> mask{};
  for (std::size_t i = 0; i < 32; ++i) {
    mask[i] = static_cast<uint8_t>(i % 16 / 4 * 4 + i % 2);
  }
  return mask;
}

// Signed byte coefficients for the low and high byte of each word; the
// second pair for odd words.
__attribute__((target("avx2"), always_inline)) inline __m256i Coefficients(int8_t low, int8_t high,
                                                                           int8_t oddLow,
                                                                           int8_t oddHigh) {
  return _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint8_t>(oddHigh)) << 24 |
      static_cast<uint32_t>(static_cast<uint8_t>(oddLow)) << 16 |
      static_cast<uint32_t>(static_cast<uint8_t>(high)) << 8 | static_cast<uint8_t>(low)));
}

// Sixteen pixels: (R, G) and (B, 0) words, eight per lane in order.
struct Pixels {
  __m256i redGreen;
  __m256i blue;
};

__attribute__((target("avx2"), always_inline)) inline Pixels LoadPixels(const uint8_t* bgr) {
  static constexpr auto kRedGreenA = PairMask(true, false, 5);
  static constexpr auto kRedGreenB = PairMask(true, true, 5);
  static constexpr auto kBlueA = PairMask(false, false, 6);
  static constexpr auto kBlueB = PairMask(false, true, 6);
  const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(bgr + 24),
                                        reinterpret_cast<const __m128i*>(bgr));
  const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(bgr + 32),
                                        reinterpret_cast<const __m128i*>(bgr + 8));
  return {
      _mm256_or_si256(_mm256_shuffle_epi8(a, Load(kRedGreenA)),
                      _mm256_shuffle_epi8(b, Load(kRedGreenB))),
      _mm256_or_si256(_mm256_shuffle_epi8(a, Load(kBlueA)), _mm256_shuffle_epi8(b, Load(kBlueB)))};
}

// floor(s / 1000) of sixteen sums from l and floor(s / 8), and per lane a
// word that is zero where s may be a multiple of 1000: l, so s, a multiple
// of 8 and the low six bits of the product's high word zero (as they are
// for floor(s / 8) mod 125 of 0 and 1).
struct Units {
  __m256i units;
  __m256i rest;
};

__attribute__((target("avx2"), always_inline)) inline Units Thousandths(__m256i low,
                                                                        __m256i eighths) {
  const __m256i scaled =
      _mm256_mulhi_epu16(eighths, _mm256_set1_epi16(static_cast<int16_t>(33555)));
  return {_mm256_srli_epi16(scaled, 6),
          _mm256_or_si256(_mm256_slli_epi16(low, 13), _mm256_slli_epi16(scaled, 10))};
}

// Bit g % 8 of byte g / 8: whether grey g has a luma (or U) one below the
// whole number.
struct GreyBelow {
  std::array<uint8_t, 32> luma{};
  std::array<uint8_t, 32> chroma{};
};

const GreyBelow& GetGreyBelow() {
  static const GreyBelow below = [] {
    GreyBelow b;
    for (unsigned g = 0; g < 256; ++g) {
      const auto c = static_cast<uint8_t>(g);
      const Yuv yuv = RgbToYuv(c, c, c);
      if (yuv.y != g) b.luma[g / 8] |= static_cast<uint8_t>(1u << (g % 8));
      if (yuv.u != 128) b.chroma[g / 8] |= static_cast<uint8_t>(1u << (g % 8));
    }
    return b;
  }();
  return below;
}

// Whether each pixel word is grey.
__attribute__((target("avx2"), always_inline)) inline __m256i Grey(const Pixels& p) {
  return _mm256_cmpeq_epi16(p.redGreen, _mm256_or_si256(p.blue, _mm256_slli_epi16(p.blue, 8)));
}

// All ones in the word lanes whose level (the blue word, 0-255) has its
// bit in `table`. Grey 0's bit is clear, so the lookups' high bytes give
// zero.
__attribute__((target("avx2"), always_inline)) inline __m256i Below(
    __m256i level, const std::array<uint8_t, 32>& table) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
  const __m256i high = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16)));
  const __m256i index = _mm256_srli_epi16(level, 3);
  const __m256i byte =
      _mm256_blendv_epi8(_mm256_shuffle_epi8(low, index), _mm256_shuffle_epi8(high, index), level);
  const __m256i bit = _mm256_shuffle_epi8(
      _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                       32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
      _mm256_and_si256(level, _mm256_set1_epi16(7)));
  return _mm256_cmpgt_epi16(_mm256_and_si256(byte, bit), _mm256_setzero_si256());
}

// The lumas of sixteen pixels as words, in order.
__attribute__((target("avx2"), always_inline)) inline Units SixteenLumas(const Pixels& p) {
  const __m256i high = _mm256_maddubs_epi16(p.redGreen, Coefficients(1, 2, 1, 2));
  const __m256i low =
      _mm256_add_epi16(_mm256_maddubs_epi16(p.redGreen, Coefficients(43, 75, 43, 75)),
                       _mm256_maddubs_epi16(p.blue, Coefficients(114, 0, 114, 0)));
  const __m256i eighths = _mm256_add_epi16(_mm256_slli_epi16(high, 5), _mm256_srli_epi16(low, 3));
  return Thousandths(low, eighths);
}

// The first pixel of each pair in both words of the pair.
__attribute__((target("avx2"), always_inline)) inline __m256i FirstPixels(__m256i words) {
  static constexpr auto kFirstPixels = FirstPixelsMask();
  return _mm256_shuffle_epi8(words, Load(kFirstPixels));
}

// U and V of the eight pairs: U of pair k in word 2k, V in word 2k + 1;
// only U's lanes are flagged, as only U's reference may land below a
// whole number.
__attribute__((target("avx2"), always_inline)) inline Units EightChroma(const Pixels& p) {
  const Pixels first{FirstPixels(p.redGreen), FirstPixels(p.blue)};
  const __m256i high =
      _mm256_add_epi16(_mm256_maddubs_epi16(first.redGreen, Coefficients(-1, -1, 2, -2)),
                       _mm256_maddubs_epi16(first.blue, Coefficients(2, 0, 0, 0)));
  const __m256i low =
      _mm256_add_epi16(_mm256_maddubs_epi16(first.redGreen, Coefficients(87, -75, -12, 93)),
                       _mm256_maddubs_epi16(first.blue, Coefficients(-12, 0, -81, 0)));
  const __m256i eighths =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(high, 5), _mm256_srai_epi16(low, 3)),
                       _mm256_set1_epi16(16000));
  const Units chroma = Thousandths(low, eighths);
  return {chroma.units,
          _mm256_or_si256(chroma.rest, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000)))};
}

// One bit per lane of two word vectors: bits 0-7 and 16-23 for `first`'s
// lanes 0-7 and 8-15, bits 8-15 and 24-31 for `second`'s; set for the
// lanes of masks (Marks) or for the zero lanes (ZeroMarks).
__attribute__((target("avx2"), always_inline)) inline uint32_t Marks(__m256i first,
                                                                     __m256i second) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(first, second)));
}

__attribute__((target("avx2"), always_inline)) inline uint32_t ZeroMarks(__m256i first,
                                                                         __m256i second) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_packs_epi16(first, second), _mm256_setzero_si256())));
}

// Word lane of a mark bit.
constexpr std::size_t MarkedLane(std::size_t bit) { return bit % 8 + 8 * (bit / 16); }

// Runs `step(x)` over the row's steps of sixteen pixels, each returning the
// marks of its lanes that need the reference, and `patch(x, marks)` for the
// marked steps after each stretch of steps, away from the vector loop.
// Returns the pixels done.
template <typename Step, typename Patch>
__attribute__((target("avx2"), always_inline)) inline std::size_t Steps(std::size_t width,
                                                                        const Step& step,
                                                                        const Patch& patch) {
  constexpr std::size_t kSteps = 64;
  std::array<uint32_t, kSteps> marks;
  std::size_t x = 0;
  while (x + 16 <= width) {
    const std::size_t steps = std::min(kSteps, (width - x) / 16);
    uint64_t marked = 0;
    for (std::size_t k = 0; k < steps; ++k) {
      marks[k] = step(x + 16 * k);
      marked |= uint64_t{marks[k] != 0} << k;
    }
    for (; marked != 0; marked &= marked - 1) {
      const auto k = static_cast<std::size_t>(__builtin_ctzll(marked));
      patch(x + 16 * k, marks[k]);
    }
    x += 16 * steps;
  }
  return x;
}

// Each marked luma lane's pixel from the reference, written by `write`.
template <typename Write>
__attribute__((target("avx2"), noinline)) void PatchLumas(const uint8_t* bgr, uint32_t marks,
                                                          const Write& write) {
  const RgbToYuvTables& tables = GetRgbToYuvTables();
  for (; marks != 0; marks &= marks - 1) {
    const std::size_t pixel = MarkedLane(static_cast<std::size_t>(__builtin_ctz(marks)));
    const uint8_t* source = bgr + 3 * pixel;
    write(pixel, tables.Luma(source[2], source[1], source[0]));
  }
}

// The luma corrections of a marked step: minus one in the grey lanes whose
// grey is one below, and the marks of the other lanes.
struct LumaFix {
  __m256i minusOne;
  uint32_t others;
};

__attribute__((target("avx2"), always_inline)) inline LumaFix FixLumas(const Pixels& p,
                                                                       uint32_t marks) {
  const __m256i grey = Grey(p);
  return {_mm256_and_si256(grey, Below(p.blue, GetGreyBelow().luma)),
          marks & ~Marks(grey, _mm256_setzero_si256())};
}

// One luma byte per pixel.
__attribute__((target("avx2"))) std::size_t EncodeRaw8Avx2(const uint8_t* bgr, std::size_t width,
                                                           uint8_t* out) {
  // Words to bytes, saturated unsigned (lumas) or signed (minus one).
  const auto bytes = [](__m256i packed) __attribute__((target("avx2"), always_inline)) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
  };
  const std::size_t x = Steps(
      width,
      [&](std::size_t at) __attribute__((target("avx2"), always_inline)) {
        const Units lumas = SixteenLumas(LoadPixels(bgr + 3 * at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         bytes(_mm256_packus_epi16(lumas.units, lumas.units)));
        return ZeroMarks(lumas.rest, _mm256_set1_epi8(1));
      },
      [&](std::size_t at, uint32_t marks) __attribute__((target("avx2"))) {
        const LumaFix fix = FixLumas(LoadPixels(bgr + 3 * at), marks);
        auto* row = reinterpret_cast<__m128i*>(out + at);
        _mm_storeu_si128(row, _mm_add_epi8(_mm_loadu_si128(row),
                                           bytes(_mm256_packs_epi16(fix.minusOne, fix.minusOne))));
        if (fix.others != 0) {
          PatchLumas(bgr + 3 * at, fix.others,
                     [&](std::size_t pixel, uint8_t luma) { out[at + pixel] = luma; });
        }
      });
  const RgbToYuvTableConversion conversion{GetRgbToYuvTables()};
  for (std::size_t i = x; i < width; ++i) {
    out[i] = conversion.Luma(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
  }
  return width;
}

// Big-endian samples of luma << shift.
__attribute__((target("avx2"))) std::size_t EncodeRaw16Avx2(unsigned shift, const uint8_t* bgr,
                                                            std::size_t width, uint8_t* out) {
  static constexpr auto kSwap = SwapMask();
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  const auto samples = [&](__m256i words) __attribute__((target("avx2"), always_inline)) {
    return _mm256_shuffle_epi8(_mm256_sll_epi16(words, count), Load(kSwap));
  };
  const auto sample = [&](std::size_t pixel, uint8_t luma) {
    const unsigned value = static_cast<unsigned>(luma) << shift;
    out[2 * pixel] = static_cast<uint8_t>(value >> 8);
    out[2 * pixel + 1] = static_cast<uint8_t>(value);
  };
  const std::size_t x = Steps(
      width,
      [&](std::size_t at) __attribute__((target("avx2"), always_inline)) {
        const Units lumas = SixteenLumas(LoadPixels(bgr + 3 * at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * at), samples(lumas.units));
        return ZeroMarks(lumas.rest, _mm256_set1_epi8(1));
      },
      [&](std::size_t at, uint32_t marks) __attribute__((target("avx2"))) {
        const LumaFix fix = FixLumas(LoadPixels(bgr + 3 * at), marks);
        auto* row = reinterpret_cast<__m256i*>(out + 2 * at);
        // Swapped twice: the correction added to the samples' values.
        const __m256i values = _mm256_shuffle_epi8(_mm256_loadu_si256(row), Load(kSwap));
        _mm256_storeu_si256(
            row, _mm256_shuffle_epi8(
                     _mm256_add_epi16(values, _mm256_sll_epi16(fix.minusOne, count)), Load(kSwap)));
        if (fix.others != 0) {
          PatchLumas(bgr + 3 * at, fix.others,
                     [&](std::size_t pixel, uint8_t luma) { sample(at + pixel, luma); });
        }
      });
  const RgbToYuvTableConversion conversion{GetRgbToYuvTables()};
  for (std::size_t i = x; i < width; ++i) {
    sample(i, conversion.Luma(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]));
  }
  return 2 * width;
}

// Big-endian 5-6-5 words, as EncodeRgb565Row writes them.
__attribute__((target("avx2"))) std::size_t EncodeRgb565Avx2(const uint8_t* bgr, std::size_t width,
                                                             uint8_t* out) {
  static constexpr auto kSwap = SwapMask();
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const Pixels p = LoadPixels(bgr + 3 * x);
    const __m256i blue = _mm256_slli_epi16(_mm256_and_si256(p.blue, _mm256_set1_epi16(0x00F8)), 8);
    const __m256i green = _mm256_srli_epi16(
        _mm256_and_si256(p.redGreen, _mm256_set1_epi16(static_cast<int16_t>(0xFC00))), 5);
    const __m256i red =
        _mm256_srli_epi16(_mm256_and_si256(p.redGreen, _mm256_set1_epi16(0x00F8)), 3);
    const __m256i words = _mm256_or_si256(_mm256_or_si256(blue, green), red);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x),
                        _mm256_shuffle_epi8(words, Load(kSwap)));
  }
  EncodeRgb565Row(bgr + 3 * x, width - x, out + 2 * x);
  return 2 * width;
}

template <Yuv422Layout L>
__attribute__((target("avx2"), noinline)) void PatchGroups(const uint8_t* bgr, uint32_t marks,
                                                           uint8_t* groups) {
  const RgbToYuvTables& tables = GetRgbToYuvTables();
  for (; marks != 0; marks &= marks - 1) {
    const auto bit = static_cast<std::size_t>(__builtin_ctz(marks));
    const std::size_t lane = MarkedLane(bit);
    if (bit / 8 % 2 == 0) {
      const uint8_t* source = bgr + 3 * lane;
      groups[4 * (lane / 2) + (lane % 2 == 0 ? L.y0 : L.y1)] =
          tables.Luma(source[2], source[1], source[0]);
    } else {
      const uint8_t* source = bgr + 6 * (lane / 2);
      groups[4 * (lane / 2) + L.u] = tables.Convert(source[2], source[1], source[0]).u;
    }
  }
}

template <Yuv422Layout L>
__attribute__((target("avx2"))) std::size_t EncodeYuv422Avx2(const uint8_t* bgr, std::size_t width,
                                                             uint8_t* out) {
  static constexpr auto kGroups = GroupMask(L);
  // Minus-one words to their bytes in the groups.
  const auto minusOneGroups = [&](__m256i lumas, __m256i chroma)
      __attribute__((target("avx2"), always_inline)) {
    return _mm256_shuffle_epi8(_mm256_packs_epi16(lumas, chroma), Load(kGroups));
  };
  const std::size_t x = Steps(
      width,
      [&](std::size_t at) __attribute__((target("avx2"), always_inline)) {
        const Pixels p = LoadPixels(bgr + 3 * at);
        const Units lumas = SixteenLumas(p);
        const Units chroma = EightChroma(p);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + 2 * at),
            _mm256_shuffle_epi8(_mm256_packus_epi16(lumas.units, chroma.units), Load(kGroups)));
        return ZeroMarks(lumas.rest, chroma.rest);
      },
      [&](std::size_t at, uint32_t marks) __attribute__((target("avx2"))) {
        const Pixels p = LoadPixels(bgr + 3 * at);
        const __m256i grey = Grey(p);
        // A grey's U sum is whole; its V never lands below.
        const __m256i greyU = _mm256_and_si256(FirstPixels(grey), _mm256_set1_epi32(0xFFFF));
        const __m256i minusOne = minusOneGroups(
            _mm256_and_si256(grey, Below(p.blue, GetGreyBelow().luma)),
            _mm256_and_si256(greyU, Below(FirstPixels(p.blue), GetGreyBelow().chroma)));
        auto* row = reinterpret_cast<__m256i*>(out + 2 * at);
        _mm256_storeu_si256(row, _mm256_add_epi8(_mm256_loadu_si256(row), minusOne));
        const uint32_t others = marks & ~Marks(grey, greyU);
        if (others != 0) PatchGroups<L>(bgr + 3 * at, others, out + 2 * at);
      });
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
      return EncodeRgb565Avx2(sourceRow, w, rowBuffer);
  }
  return 0;
}
