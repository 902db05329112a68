#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Row decoders: each writes `width` BGR pixels (3 x width bytes) from the
// bytes of one source row that are available. Pixels whose source bytes are
// missing become black.

// Byte order of a 4:2:2 group of four bytes.
enum class Yuv422Order { kUyvy, kYuy2, kYvyu, kVyuy };

// A pair whose group is incomplete is black. The second pixel of a pair
// takes the rounded-down means of its chroma with the next group's; without
// a complete next group (the row's last pair, or bytes missing) it keeps the
// pair's own chroma.
void DecodeYuv422RowPlain(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                          std::size_t width);
// The same from tables; identical output.
void DecodeYuv422RowTable(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                          std::size_t width);
// The same with AVX2 vectors; only where CpuHasAvx2().
void DecodeYuv422RowAvx2(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                         std::size_t width);
// The fastest of these that this processor runs, chosen on the first call.
void DecodeYuv422Row(Yuv422Order order, std::span<const uint8_t> source, uint8_t* bgr,
                     std::size_t width);

// Big-endian 5-6-5 words, each field widened to 8 bits by bit replication;
// the high field goes to the first (blue-position) byte.
void DecodeRgb565RowPlain(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width);
// The same with AVX2 vectors; only where CpuHasAvx2().
void DecodeRgb565RowAvx2(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width);
// The fastest of these that this processor runs, chosen on the first call.
void DecodeRgb565Row(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width);

// One grey byte per pixel.
void DecodeRaw8RowPlain(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width);
// The same with AVX2 vectors; only where CpuHasAvx2().
void DecodeRaw8RowAvx2(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width);
// The fastest of these that this processor runs, chosen on the first call.
void DecodeRaw8Row(std::span<const uint8_t> source, uint8_t* bgr, std::size_t width);

// One big-endian 16-bit sample per pixel; grey is (sample >> shift) & 0xFF.
void DecodeRaw16RowPlain(unsigned shift, std::span<const uint8_t> source, uint8_t* bgr,
                         std::size_t width);
// The same with AVX2 vectors; only where CpuHasAvx2().
void DecodeRaw16RowAvx2(unsigned shift, std::span<const uint8_t> source, uint8_t* bgr,
                        std::size_t width);
// The fastest of these that this processor runs, chosen on the first call.
void DecodeRaw16Row(unsigned shift, std::span<const uint8_t> source, uint8_t* bgr,
                    std::size_t width);
