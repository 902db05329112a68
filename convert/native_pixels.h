#pragma once

// FRM records from an AVI stream's own samples, without the 24-bit
// picture between: packed 4:2:2 bytes, grey and Bayer samples, 5-6-5 words.

#include <cstddef>
#include <span>

#include "frame/picture_type.h"
#include "platform/avi/frame_source.h"

// What becomes of a grey sample.
enum class NativeSamples {
  kToDepth,   // shifted to the record's depth (copied at equal depth)
  kAsStored,  // every word as it is, bits above the depth included
};

// Whether a conversion into records of `type` copies samples of `form`:
// packed 4:2:2 of the type's own byte order, 8-bit grey into RAW-8, grey
// samples of more than 8 bits into RAW-10 and RAW-12.
bool CopiesNativeSamples(const AviNativeForm& form, PictureType type);

// Writes FRM rows [firstRow, endRow) of a record of `type`, `width`
// pixels wide (at most the frame's width) and as high as the frame, from
// `frame` into `data`, the record's data: FRM row r from frame row r (the
// top line first), or from row height-1-r with `lastRowFirst`. Any 4:2:2
// form gives any 4:2:2 type (its bytes rearranged; of planes one pixel
// wider than an odd record, the last column is the second luma of its last
// pair), grey samples RAW types, 5-6-5 words and 8-bit colours widened by
// bit replication RGB-565 (blue into the record's bits 15-11, as 24-bit
// frames show them). False, and nothing written, for another pairing or
// when `data` cannot hold the rows.
bool CopyNativeRows(PictureType type, const AviNativeFrame& frame, int32_t width,
                    NativeSamples samples, bool lastRowFirst, std::size_t firstRow,
                    std::size_t endRow, std::span<uint8_t> data);
