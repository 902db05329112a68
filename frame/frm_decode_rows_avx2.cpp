#include <immintrin.h>

#include <array>

#include "frame/frm_decode_rows.h"
#include "frame/yuv422_row_decode.h"
#include "frame/yuv_to_bgr.h"

// Sixteen pixels (eight groups) per step, in 16-bit lanes. Each channel is
// Y plus floor(offset in thousandths / 1000), as in YuvToBgrTables. The
// chroma is taken inverted (255 - U, 255 - V), so that the rounded-down
// mean of the second pixel is one pavgb. Red and blue offsets are one
// product each whose exactness the sweep over all inputs proves; green is
// floor(x / 8) formed exactly in 16 bits (x = -344 u - 714 v), divided as
// floor(floor(x / 8) / 125) = (floor(x / 8) * 33555) >> 22, exact below
// 59074. Pixels whose green offset is a whole number other than zero may
// need the reference's correction; the table converter redoes them.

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

// BGR bytes of one lane's eight pixels from [B0..B7 G0..G7] and [R0..R7]:
// output bytes `first` to `first` + 15.
constexpr std::array<uint8_t, 32> InterleaveMask(std::size_t first, bool red) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t byte = first + i % 16;
    const std::size_t pixel = byte / 3;
    const std::size_t channel = byte % 3;
    mask[i] = 0x80;
    if (byte >= 24) continue;
    if (red && channel == 2) mask[i] = static_cast<uint8_t>(pixel);
    if (!red && channel < 2) mask[i] = static_cast<uint8_t>(8 * channel + pixel);
  }
  return mask;
}

constexpr std::array<uint16_t, 16> Splat(uint16_t value) {
  std::array<uint16_t, 16> words{};
  words.fill(value);
  return words;
}

template <typename T, std::size_t N>
__attribute__((target("avx2"), always_inline)) inline __m256i Load(const std::array<T, N>& data) {
  static_assert(sizeof(T) * N == 32);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data.data()));
}

// The loop's constants. Reached through a pointer the compiler cannot see
// through, so that they are read from memory as operands rather than
// rebuilt from immediates in every step, and the multiplication by 125
// stays one instruction.
struct Constants {
  std::array<uint16_t, 16> highBytes = Splat(0xFF00);
  std::array<uint16_t, 16> redLow = Splat(173);
  std::array<uint16_t, 16> redFactor = Splat(11485);
  std::array<uint16_t, 16> redBias = Splat(178);
  std::array<uint16_t, 16> blueLow = Splat(136);
  std::array<uint16_t, 16> blueFactor = Splat(14517);
  std::array<uint16_t, 16> blueBias = Splat(225);
  std::array<uint16_t, 16> signedBytes = Splat(0x8080);
  std::array<uint16_t, 16> greenFactors = Splat(89 << 8 | 43);
  std::array<uint16_t, 16> three = Splat(3);
  std::array<uint16_t, 16> greenBias = Splat(16976);
  std::array<uint16_t, 16> byOneTwentyFive = Splat(33555);
  std::array<uint16_t, 16> greenUnbias = Splat(135);
  std::array<uint16_t, 16> oneTwentyFive = Splat(125);
  std::array<uint16_t, 16> quarterPhase = Splat(0x0300);
  std::array<uint16_t, 16> ones = Splat(0xFFFF);
};
constexpr Constants kConstants;

template <Yuv422Layout L>
__attribute__((target("avx2"))) void DecodeYuv422Avx2(std::span<const uint8_t> source, uint8_t* bgr,
                                                      std::size_t width) {
  const Constants* c = &kConstants;
  asm("" : "+r"(c));
  static constexpr auto kPickY = PickMask(L, Pick::kY);
  static constexpr auto kPickChroma = PickMask(L, Pick::kChroma);
  static constexpr auto kFirstBlueGreen = InterleaveMask(0, false);
  static constexpr auto kFirstRed = InterleaveMask(0, true);
  static constexpr auto kLastBlueGreen = InterleaveMask(16, false);
  static constexpr auto kLastRed = InterleaveMask(16, true);
  const YuvToBgrTables& tables = GetYuvToBgrTables();
  const auto convert = [&tables](uint8_t y, uint8_t u, uint8_t v, uint8_t* out) {
    tables.Convert(y, u, v, out);
  };
  const uint8_t* src = source.data();
  const std::size_t inner = Yuv422InnerPairs(source.size(), width);
  std::size_t p = 0;
  // Eight pairs read nine groups: the ninth only for its chroma.
  for (; p + 8 <= inner; p += 8) {
    const uint8_t* group = src + 4 * p;
    const __m256i groups = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
    const __m256i nextGroups = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 4));
    const __m256i y = _mm256_shuffle_epi8(groups, Load(kPickY));
    // Per pixel (255 - U) | (255 - V) << 8: the pair's own for the first
    // pixel, the mean with the next group's for the second.
    const __m256i own =
        _mm256_shuffle_epi8(_mm256_xor_si256(groups, Load(c->ones)), Load(kPickChroma));
    const __m256i next =
        _mm256_shuffle_epi8(_mm256_xor_si256(nextGroups, Load(c->ones)), Load(kPickChroma));
    const __m256i chroma = _mm256_avg_epu8(own, _mm256_blend_epi16(own, next, 0xAA));

    const __m256i redInput =
        _mm256_or_si256(_mm256_and_si256(chroma, Load(c->highBytes)), Load(c->redLow));
    const __m256i red =
        _mm256_sub_epi16(_mm256_add_epi16(y, Load(c->redBias)),
                         _mm256_srli_epi16(_mm256_mulhi_epu16(redInput, Load(c->redFactor)), 5));
    const __m256i blueInput = _mm256_or_si256(_mm256_slli_epi16(chroma, 8), Load(c->blueLow));
    const __m256i blue =
        _mm256_sub_epi16(_mm256_add_epi16(y, Load(c->blueBias)),
                         _mm256_srli_epi16(_mm256_mulhi_epu16(blueInput, Load(c->blueFactor)), 5));
    // floor(x / 8) + 16875 = 43 (255 - U) + 89 (255 - V) + floor((252 - V) / 4) + 80.
    const __m256i products =
        _mm256_maddubs_epi16(Load(c->greenFactors), _mm256_xor_si256(chroma, Load(c->signedBytes)));
    const __m256i quarter =
        _mm256_srai_epi16(_mm256_sub_epi16(_mm256_srli_epi16(chroma, 8), Load(c->three)), 2);
    const __m256i eighths =
        _mm256_add_epi16(_mm256_add_epi16(products, quarter), Load(c->greenBias));
    const __m256i greenUnits =
        _mm256_srli_epi16(_mm256_mulhi_epu16(eighths, Load(c->byOneTwentyFive)), 6);
    const __m256i green = _mm256_add_epi16(_mm256_sub_epi16(y, Load(c->greenUnbias)), greenUnits);
    // A whole green offset: 255 - V = 3 mod 4 (x a multiple of 8) and
    // floor(x / 8) a multiple of 125; zero chroma is exact.
    const __m256i whole = _mm256_and_si256(
        _mm256_cmpeq_epi16(_mm256_and_si256(chroma, Load(c->quarterPhase)), Load(c->quarterPhase)),
        _mm256_cmpeq_epi16(_mm256_mullo_epi16(greenUnits, Load(c->oneTwentyFive)), eighths));
    const __m256i suspect =
        _mm256_andnot_si256(_mm256_cmpeq_epi16(greenUnits, Load(c->greenUnbias)), whole);

    const __m256i blueGreen = _mm256_packus_epi16(blue, green);
    const __m256i redRed = _mm256_packus_epi16(red, red);
    const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kFirstBlueGreen)),
                                          _mm256_shuffle_epi8(redRed, Load(kFirstRed)));
    const __m256i last = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kLastBlueGreen)),
                                         _mm256_shuffle_epi8(redRed, Load(kLastRed)));
    uint8_t* out = bgr + 6 * p;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(last, 1));

    auto pixels = static_cast<uint32_t>(_mm256_movemask_epi8(suspect));
    while (pixels != 0) [[unlikely]] {
        const auto pixel = static_cast<std::size_t>(__builtin_ctz(pixels)) / 2;
        pixels &= ~(uint32_t{3} << (2 * pixel));
        const uint8_t* own = group + 4 * (pixel / 2);
        if (pixel % 2 == 0) {
          convert(own[L.y0], own[L.u], own[L.v], out + 3 * pixel);
        } else {
          convert(own[L.y1], MeanOfChroma(own[L.u], own[4 + L.u]),
                  MeanOfChroma(own[L.v], own[4 + L.v]), out + 3 * pixel);
        }
      }
  }
  DecodeYuv422Pairs<L>(source, bgr, width, convert, p);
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
