#pragma once

// Rows of the uncompressed formats named by a four-character code that we
// read ourselves: packed YUV by the code's published layout and colour
// matrix and grey of 10 to 16 bits widened to 24-bit BGR rows, Bayer
// mosaics of a camera into the rows of a RAW picture for demosaicing.

#include <cstdint>

#include "frame/yuv422_layout.h"

// Limited-range YUV (Y 16 ... 235, U and V 16 ... 240) of one colour matrix.
enum class YuvMatrix : uint8_t { kBt601, kBt709 };

// One pixel, in double precision, rounded to the nearest level.
void LimitedYuvToBgr(uint8_t y, uint8_t u, uint8_t v, YuvMatrix matrix, uint8_t* bgr);

// 4:2:2 groups of four bytes (two pixels); an odd width uses the first
// pixel of its last group.
void PackedYuv422RowToBgr(const uint8_t* row, int32_t width, const Yuv422Layout& layout,
                          YuvMatrix matrix, uint8_t* bgr);

// Y41P: 4:1:1 groups of twelve bytes (eight pixels), U0 Y0 V0 Y1 U4 Y2 V4
// Y3 Y4 Y5 Y6 Y7, pixels 0 to 3 with U0 V0 and 4 to 7 with U4 V4; a width
// that is no multiple of 8 uses the first pixels of its last group.
void Y41pRowToBgr(const uint8_t* row, int32_t width, YuvMatrix matrix, uint8_t* bgr);

// Little-endian 16-bit grey samples, each shifted right by `shift` and cut
// to its low 8 bits, as the RAW-10 and RAW-12 picture types decode.
void Grey16RowToBgr(const uint8_t* row, int32_t width, unsigned shift, uint8_t* bgr);

// One mosaic row of `bits` (8, 10, 12 or 16) a sample into a RAW picture
// row: 8 bits as bytes, 10 and 12 as big-endian words holding the sample,
// 16 as such words of its top 12 bits. Unpacked samples are bytes or
// little-endian words holding them in their low bits; MIPI CSI-2 packing
// puts four 10-bit samples in five bytes (their high 8 bits, then a byte of
// their low 2 bits, the first sample's lowest) and two 12-bit samples in
// three (their high 8 bits, then the first sample's low 4 bits below the
// second's).
void MosaicRowToRaw(const uint8_t* row, int32_t width, unsigned bits, bool packed, uint8_t* raw);
