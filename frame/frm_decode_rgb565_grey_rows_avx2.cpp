#include <immintrin.h>

#include <algorithm>
#include <array>

#include "frame/avx2_constants.h"
#include "frame/bgr_interleave_mask.h"
#include "frame/frm_decode_rows.h"

// The rows without colour conversion, sixteen pixels a step; the pixels a
// step does not fill are left to the plain rows, which also blacken the
// pixels without source bytes.

namespace {

// Each 128-bit lane's output bytes `first` to `first` + 15 (of `limit`
// bytes of three per pixel) taking byte `stride` x pixel of the lane;
// `highFirst` for the upper lane.
constexpr std::array<uint8_t, 32> TripleMask(std::size_t first, std::size_t highFirst,
                                             std::size_t stride, std::size_t limit) {
  std::array<uint8_t, 32> mask{};
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t byte = (i < 16 ? first : highFirst) + i % 16;
    mask[i] = byte < limit ? static_cast<uint8_t>(stride * (byte / 3)) : 0x80;
  }
  return mask;
}

__attribute__((target("avx2"), always_inline)) inline __m256i Words(const uint8_t* source) {
  static constexpr auto kSwap = SwapMask();
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)),
                             Load(kSwap));
}

// Each lane's 24 output bytes: 0-15 in `first`, 16-23 in the low half of
// `last`.
__attribute__((target("avx2"), always_inline)) inline void StoreLanes(uint8_t* out, __m256i first,
                                                                      __m256i last) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(last));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(last, 1));
}

// Whole steps of sixteen pixels in a row of `pixels` with source bytes.
std::size_t VectorPixels(std::size_t pixels) { return pixels / 16 * 16; }

}  // namespace

// A 5-bit field f at the top of a word times 264 / 65536 is 8.25 f, whose
// floor is f << 3 | f >> 2; the 6-bit field at bit 5 times 8320 / 65536
// gives 4.0625 f, f << 2 | f >> 4.
__attribute__((target("avx2"))) void DecodeRgb565RowAvx2(std::span<const uint8_t> source,
                                                         uint8_t* bgr, std::size_t width) {
  static constexpr auto kFirstBlueGreen = InterleaveMask(0, false, 0);
  static constexpr auto kFirstRed = InterleaveMask(0, true, 0);
  static constexpr auto kLastBlueGreen = InterleaveMask(16, false, 0);
  static constexpr auto kLastRed = InterleaveMask(16, true, 0);
  const std::size_t pixels = std::min(source.size() / 2, width);
  const std::size_t vectorPixels = VectorPixels(pixels);
  const __m256i fiveBits = _mm256_set1_epi16(static_cast<int16_t>(264));
  const __m256i sixBits = _mm256_set1_epi16(static_cast<int16_t>(8320));
  for (std::size_t x = 0; x < vectorPixels; x += 16) {
    const __m256i words = Words(source.data() + 2 * x);
    const __m256i blue = _mm256_mulhi_epu16(
        _mm256_and_si256(words, _mm256_set1_epi16(static_cast<int16_t>(0xF800))), fiveBits);
    const __m256i green = _mm256_mulhi_epu16(
        _mm256_and_si256(words, _mm256_set1_epi16(static_cast<int16_t>(0x07E0))), sixBits);
    const __m256i red = _mm256_mulhi_epu16(_mm256_slli_epi16(words, 11), fiveBits);
    const __m256i blueGreen = _mm256_packus_epi16(blue, green);
    const __m256i reds = _mm256_packus_epi16(red, red);
    StoreLanes(bgr + 3 * x,
               _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kFirstBlueGreen)),
                               _mm256_shuffle_epi8(reds, Load(kFirstRed))),
               _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, Load(kLastBlueGreen)),
                               _mm256_shuffle_epi8(reds, Load(kLastRed))));
  }
  DecodeRgb565RowPlain(source.subspan(2 * vectorPixels), bgr + 3 * vectorPixels,
                       width - vectorPixels);
}

// Sixteen source bytes in both lanes, tripled.
__attribute__((target("avx2"))) void DecodeRaw8RowAvx2(std::span<const uint8_t> source,
                                                       uint8_t* bgr, std::size_t width) {
  static constexpr auto kFirst = TripleMask(0, 16, 1, 48);
  static constexpr auto kLast = TripleMask(32, 32, 1, 48);
  const std::size_t pixels = std::min(source.size(), width);
  const std::size_t vectorPixels = VectorPixels(pixels);
  for (std::size_t x = 0; x < vectorPixels; x += 16) {
    const __m256i grey = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(source.data() + x)));
    uint8_t* out = bgr + 3 * x;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(grey, Load(kFirst)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                     _mm256_castsi256_si128(_mm256_shuffle_epi8(grey, Load(kLast))));
  }
  DecodeRaw8RowPlain(source.subspan(vectorPixels), bgr + 3 * vectorPixels, width - vectorPixels);
}

// The grey value is the low byte of each shifted word.
__attribute__((target("avx2"))) void DecodeRaw16RowAvx2(unsigned shift,
                                                        std::span<const uint8_t> source,
                                                        uint8_t* bgr, std::size_t width) {
  static constexpr auto kFirst = TripleMask(0, 0, 2, 24);
  static constexpr auto kLast = TripleMask(16, 16, 2, 24);
  const std::size_t pixels = std::min(source.size() / 2, width);
  const std::size_t vectorPixels = VectorPixels(pixels);
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  for (std::size_t x = 0; x < vectorPixels; x += 16) {
    const __m256i grey = _mm256_srl_epi16(Words(source.data() + 2 * x), count);
    StoreLanes(bgr + 3 * x, _mm256_shuffle_epi8(grey, Load(kFirst)),
               _mm256_shuffle_epi8(grey, Load(kLast)));
  }
  DecodeRaw16RowPlain(shift, source.subspan(2 * vectorPixels), bgr + 3 * vectorPixels,
                      width - vectorPixels);
}
