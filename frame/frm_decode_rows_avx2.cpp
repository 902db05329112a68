#include <immintrin.h>

#include <array>

#include "frame/frm_decode_rows.h"
#include "frame/yuv422_row_decode.h"
#include "frame/yuv_to_bgr.h"

// Sixteen pixels (eight groups) per step, in 16-bit lanes. Each channel is
// Y plus floor(offset in thousandths / 1000), as in YuvToBgrTables. With the
// offset biased to a positive x, floor(x / 8) is formed exactly in 16 bits
// and divided as floor(floor(x / 8) / 125) = (floor(x / 8) * 33555) >> 22,
// exact below 59074. Pixels whose green offset is a whole number other than
// zero may need the reference's correction; the table converter redoes them.

namespace {

// Within each 128-bit lane: four groups, eight pixels, one 16-bit word per
// pixel; 0x80 zeroes the high byte.
enum class Pick { kY, kU, kV };

constexpr std::array<uint8_t, 32> PickMask(Yuv422Layout l, Pick pick) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t word = 0; word < 16; ++word) {
    const std::size_t pixel = word % 8;
    const std::size_t byte = pick == Pick::kY   ? (pixel % 2 == 0 ? l.y0 : l.y1)
                             : pick == Pick::kU ? l.u
                                                : l.v;
    mask[2 * word] = static_cast<uint8_t>(4 * (pixel / 2) + byte);
    mask[2 * word + 1] = 0x80;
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

template <std::size_t N>
__attribute__((target("avx2"))) __m256i Load(const std::array<uint8_t, N>& bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes.data()));
}

// floor(x / 1000) from floor(x / 8).
__attribute__((target("avx2"))) __m256i ThousandthsFromEighths(__m256i eighths) {
  return _mm256_srli_epi16(
      _mm256_mulhi_epu16(eighths, _mm256_set1_epi16(static_cast<int16_t>(33555))), 6);
}

// floor(c x) + bias for words x < 256 where 256 c is a whole number below
// 65536.
__attribute__((target("avx2"))) __m256i ScaledPlus(__m256i x, uint16_t c256, int16_t bias) {
  return _mm256_add_epi16(
      _mm256_mulhi_epu16(_mm256_slli_epi16(x, 8), _mm256_set1_epi16(static_cast<int16_t>(c256))),
      _mm256_set1_epi16(bias));
}

// The per-pixel chroma of eight pairs: the group's own for the first pixel,
// the rounded-down mean with the next group's for the second.
__attribute__((target("avx2"))) __m256i PixelChroma(__m256i groups, __m256i nextGroups,
                                                    __m256i pick) {
  const __m256i own = _mm256_shuffle_epi8(groups, pick);
  const __m256i next = _mm256_blend_epi16(own, _mm256_shuffle_epi8(nextGroups, pick), 0xAA);
  return _mm256_srli_epi16(_mm256_add_epi16(own, next), 1);
}

template <Yuv422Layout L>
__attribute__((target("avx2"))) void DecodeYuv422Avx2(std::span<const uint8_t> source, uint8_t* bgr,
                                                      std::size_t width) {
  static constexpr auto kPickY = PickMask(L, Pick::kY);
  static constexpr auto kPickU = PickMask(L, Pick::kU);
  static constexpr auto kPickV = PickMask(L, Pick::kV);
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
    const __m256i u = PixelChroma(groups, nextGroups, Load(kPickU));
    const __m256i v = PixelChroma(groups, nextGroups, Load(kPickV));
    // Offsets with u = U - 128, v = V - 128 folded into the biases:
    // x = 1402 v + 180000, 1772 u + 227000, -344 u - 714 v + 135000, so that
    // floor(x / 8) = floor(175.25 V) + 68, floor(221.5 U) + 23 and
    // 33803 - 43 U - 89 V - ceil(V / 4).
    const __m256i redEighths = ScaledPlus(v, 44864, 68);
    const __m256i blueEighths = ScaledPlus(u, 56704, 23);
    const __m256i eighths = _mm256_sub_epi16(
        _mm256_set1_epi16(static_cast<int16_t>(33803)),
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(43)),
                                          _mm256_mullo_epi16(v, _mm256_set1_epi16(89))),
                         _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(3)), 2)));
    const __m256i red = _mm256_add_epi16(
        y, _mm256_sub_epi16(ThousandthsFromEighths(redEighths), _mm256_set1_epi16(180)));
    const __m256i blue = _mm256_add_epi16(
        y, _mm256_sub_epi16(ThousandthsFromEighths(blueEighths), _mm256_set1_epi16(227)));
    const __m256i greenUnits = ThousandthsFromEighths(eighths);
    const __m256i green = _mm256_add_epi16(y, _mm256_sub_epi16(greenUnits, _mm256_set1_epi16(135)));
    // A whole green offset: V a multiple of 4 (the sum a multiple of 8) and
    // floor(sum / 8) a multiple of 125; zero chroma is exact.
    const __m256i whole = _mm256_and_si256(
        _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(3)), _mm256_setzero_si256()),
        _mm256_cmpeq_epi16(_mm256_mullo_epi16(greenUnits, _mm256_set1_epi16(125)), eighths));
    const __m256i suspect =
        _mm256_andnot_si256(_mm256_cmpeq_epi16(greenUnits, _mm256_set1_epi16(135)), whole);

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
