#pragma once

// Rows of FRM pictures moved, without a change of any value, into the
// forms of lossless video streams. Each takes one source row of which
// fewer bytes than the row holds may be present; what is missing becomes
// 0 in the output.

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/yuv422_layout.h"

// The row's bytes as they are: 4:2:2 groups into their own FourCC, RAW-8
// into 8-bit grey.
void CopyLosslessRow(std::span<const uint8_t> source, uint8_t* row, std::size_t bytes);

// VYUY groups (V, Y0, U, Y1) as UYVY groups (U, Y0, V, Y1): the chroma
// bytes of each group exchanged; `bytes`, the row's length, a multiple of 4.
void VyuyToUyvyRow(std::span<const uint8_t> source, uint8_t* uyvy, std::size_t bytes);

// Big-endian 5-6-5 words, fields a (bits 15-11), b (10-5), c (4-0), as
// little-endian words of the masks F800/07E0/001F holding c, b, a: the
// fields in the places where a reader of the masks finds the red, green
// and blue that the 24-bit decode gives them.
void Rgb565ToBitfieldsRow(std::span<const uint8_t> source, uint8_t* words, std::size_t width);

// Big-endian 5-6-5 words as B, G, R, 0 bytes: a widened into blue, b into
// green, c into red by bit replication, which the top bits of each byte
// undo.
void Rgb565ToBgr0Row(std::span<const uint8_t> source, uint8_t* bgr0, std::size_t width);

// Big-endian 16-bit words as little-endian ones, all 16 bits.
void Raw16ToLittleEndianRow(std::span<const uint8_t> source, uint8_t* words, std::size_t width);

// The bits set in any of the row's big-endian 16-bit words.
uint16_t Raw16RowBits(std::span<const uint8_t> source);

// 4:2:2 groups of `layout` into planes: 2 x groups luma samples into `y`,
// one U into `u` and one V into `v` for each group.
void Yuv422ToPlanesRow(const Yuv422Layout& layout, std::span<const uint8_t> source, uint8_t* y,
                       uint8_t* u, uint8_t* v, std::size_t groups);
