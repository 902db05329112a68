#include <immintrin.h>

#include <array>

#include "frame/frm_encode_rows.h"
#include "frame/yuv422_row_encode.h"

// Eight pixels (four pairs) per step. The products and sums are those of
// RgbToYuv, in its order, on four doubles at a time, and the results are
// truncated the same way, so the bytes are identical.

namespace {

// Within each 128-bit lane four pixels as 32-bit words of one channel: the
// low lane holds source bytes 0-15, the high lane bytes 8-23.
constexpr std::array<uint8_t, 32> ChannelMask(std::size_t channel) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t i = 0; i < 32; ++i) mask[i] = 0x80;
  for (std::size_t pixel = 0; pixel < 4; ++pixel) {
    mask[4 * pixel] = static_cast<uint8_t>(3 * pixel + channel);
    mask[16 + 4 * pixel] = static_cast<uint8_t>(4 + 3 * pixel + channel);
  }
  return mask;
}

// Groups from [Y0..Y7, U, V] where U and V hold pairs 0, 2, 1, 3.
constexpr std::array<uint8_t, 16> GroupMask(Yuv422Layout l) {
  constexpr std::size_t kChromaSlot[4] = {0, 2, 1, 3};
  std::array<uint8_t, 16> mask{};
  for (std::size_t pair = 0; pair < 4; ++pair) {
    mask[4 * pair + l.y0] = static_cast<uint8_t>(2 * pair);
    mask[4 * pair + l.y1] = static_cast<uint8_t>(2 * pair + 1);
    mask[4 * pair + l.u] = static_cast<uint8_t>(8 + kChromaSlot[pair]);
    mask[4 * pair + l.v] = static_cast<uint8_t>(12 + kChromaSlot[pair]);
  }
  return mask;
}

struct Channel {
  __m256d low;   // pixels 0-3
  __m256d high;  // pixels 4-7
};

__attribute__((target("avx2"))) Channel LoadChannel(__m256i pixels,
                                                    const std::array<uint8_t, 32>& mask) {
  const __m256i words = _mm256_shuffle_epi8(
      pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask.data())));
  return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(words)),
          _mm256_cvtepi32_pd(_mm256_extracti128_si256(words, 1))};
}

__attribute__((target("avx2"))) __m256d Times(__m256d a, double c) {
  return _mm256_mul_pd(a, _mm256_set1_pd(c));
}

__attribute__((target("avx2"))) __m128i Luma(__m256d r, __m256d g, __m256d b) {
  return _mm256_cvttpd_epi32(
      _mm256_add_pd(_mm256_add_pd(Times(g, 0.587), Times(r, 0.299)), Times(b, 0.114)));
}

struct EightPixels {
  Channel b, g, r;
};

__attribute__((target("avx2"))) EightPixels LoadEightPixels(const uint8_t* source) {
  static constexpr auto kBlue = ChannelMask(0);
  static constexpr auto kGreen = ChannelMask(1);
  static constexpr auto kRed = ChannelMask(2);
  const __m256i bytes =
      _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 8)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
  return {LoadChannel(bytes, kBlue), LoadChannel(bytes, kGreen), LoadChannel(bytes, kRed)};
}

// The lumas of eight pixels as 16-bit words.
__attribute__((target("avx2"))) __m128i EightLumas(const EightPixels& p) {
  return _mm_packs_epi32(Luma(p.r.low, p.g.low, p.b.low), Luma(p.r.high, p.g.high, p.b.high));
}

// One luma byte per pixel.
__attribute__((target("avx2"))) std::size_t EncodeRaw8Avx2(const uint8_t* bgr, std::size_t width,
                                                           uint8_t* out) {
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i y = EightLumas(LoadEightPixels(bgr + 3 * x));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(y, y));
  }
  const RgbToYuvTableConversion conversion{GetRgbToYuvTables()};
  for (; x < width; ++x) out[x] = conversion.Luma(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
  return width;
}

// Big-endian samples of luma << shift.
__attribute__((target("avx2"))) std::size_t EncodeRaw16Avx2(unsigned shift, const uint8_t* bgr,
                                                            std::size_t width, uint8_t* out) {
  const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i samples = _mm_sll_epi16(EightLumas(LoadEightPixels(bgr + 3 * x)), count);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_shuffle_epi8(samples, swap));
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
  for (; x + 8 <= width; x += 8) {
    const EightPixels pixels = LoadEightPixels(bgr + 3 * x);
    const Channel& r = pixels.r;
    const Channel& g = pixels.g;
    const Channel& b = pixels.b;
    const __m128i y = EightLumas(pixels);
    // The first pixels of the pairs: 0, 4, 2, 6.
    const __m256d rFirst = _mm256_unpacklo_pd(r.low, r.high);
    const __m256d gFirst = _mm256_unpacklo_pd(g.low, g.high);
    const __m256d bFirst = _mm256_unpacklo_pd(b.low, b.high);
    const __m256d centre = _mm256_set1_pd(128.0);
    const __m256d u =
        _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(Times(rFirst, -0.169), Times(gFirst, 0.331)),
                                    Times(bFirst, 0.5)),
                      centre);
    const __m256d v =
        _mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(Times(rFirst, 0.5), Times(gFirst, 0.419)),
                                    Times(bFirst, 0.081)),
                      centre);
    const __m128i uv = _mm_packs_epi32(_mm256_cvttpd_epi32(u), _mm256_cvttpd_epi32(v));
    const __m128i groups = _mm_shuffle_epi8(
        _mm_packus_epi16(y, uv), _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGroups.data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), groups);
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
