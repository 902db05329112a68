#pragma once

// The AVX2 rows' constants: masks and factors built at compile time as 32
// bytes, loaded as one register where a step needs them.

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

template <typename T, std::size_t N>
__attribute__((target("avx2"), always_inline)) inline __m256i Load(const std::array<T, N>& data) {
  static_assert(sizeof(T) * N == 32);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data.data()));
}

// The shuffle that swaps the bytes of every word: big-endian words to
// their values and back.
constexpr std::array<uint8_t, 32> SwapMask() {
  std::array<uint8_t, 32> mask{};
  for (std::size_t i = 0; i < 32; ++i) mask[i] = static_cast<uint8_t>((i % 16) ^ 1);
  return mask;
}
