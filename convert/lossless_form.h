#pragma once

// How a lossless FRM-to-AVI run stores the pixels of a record: the form
// of the frames of one stream, its stream format and the rows of a frame.
// No value is changed, so every record's picture bytes can be had back:
// - UYVY (and UYVY-16) as FourCC UYVY, YUY2 (YUY2-16) as YUY2, YVYU as
//   YVYU, each frame the picture's bytes; VYUY (VYUY-16) as UYVY with the
//   U and V bytes of each group exchanged. Odd widths keep the row's last
//   whole group, as the FourCC does.
// - RGB-565 as a 16-bit BI_BITFIELDS bitmap, masks F800/07E0/001F,
//   bottom-up, rows padded to 4 bytes: the word's bits 4-0 in F800, 10-5
//   in 07E0, 15-11 in 001F (Rgb565ToBitfieldsRow).
// - RAW-8 as FourCC Y800.
// - RAW-10 and RAW-12 as FFV1 gray10le and gray12le, or gray16le (the
//   whole word) when a sample of the record has bits above its depth.
// With FFV1 for every type: RAW-8 as gray, the 4:2:2 types as yuv422p
// (odd widths one pixel wider: the last column holds the second luma of
// each row's last group), RGB-565 as bgr0 widened by bit replication.
// FRM row 0 is the top line in every form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/picture_type.h"
#include "platform/avi/codec_module.h"

enum class LosslessCoding {
  kUncompressed,  // FourCC and bitfield forms; FFV1 where none holds the samples
  kFfv1,          // FFV1 for every type
};

// What the frames of a stream hold.
enum class LosslessPixels {
  kUyvy,
  kYuy2,
  kYvyu,
  kY800,
  kRgb565Bitfields,
  kFfv1Gray8,
  kFfv1Gray10,
  kFfv1Gray12,
  kFfv1Gray16,
  kFfv1Yuv422,
  kFfv1Bgr0,
};

struct LosslessForm {
  // The records' type, the 16-bit 4:2:2 types as their 8-bit forms, whose
  // bytes they hold.
  PictureType type = PictureType::kUyvy8;
  LosslessPixels pixels = LosslessPixels::kUyvy;
  int32_t width = 0;  // of the records
  int32_t height = 0;
  bool operator==(const LosslessForm&) const = default;
};

// Whether records of type `type` (any code) and this size have a form:
// a defined type and a size above 0.
bool HasLosslessForm(int32_t type, int32_t width, int32_t height);

// Whether the form of a record of `type` depends on its samples (RAW-10,
// RAW-12: bits above the depth).
bool LosslessFormReadsSamples(PictureType type);

// Whether any 16-bit sample of the RAW-10/12 picture (packed rows, the
// bytes present) has bits set above the type's depth.
bool HasBitsAboveDepth(PictureType type, std::span<const uint8_t> picture);

// The form of a record; none where HasLosslessForm says none.
// `bitsAboveDepth` as HasBitsAboveDepth tells of its picture.
std::optional<LosslessForm> LosslessFormOf(int32_t type, int32_t width, int32_t height,
                                           LosslessCoding coding, bool bitsAboveDepth);

bool IsFfv1(const LosslessForm& form);
// The FFV1 encoder's format of the form, with `threads`.
Ffv1Format Ffv1FormatOf(const LosslessForm& form, unsigned threads);

// Width and height of the stream's pictures.
int32_t LosslessStreamWidth(const LosslessForm& form);

// Bytes of a frame as LosslessRows fills it: the chunk of an uncompressed
// form, the planes an FFV1 encoder takes.
uint64_t LosslessFrameBytes(const LosslessForm& form);

// The stream format: the BITMAPINFOHEADER, with the bitfield masks behind
// it, or the codec's `extradata`.
std::vector<uint8_t> LosslessStreamFormat(const LosslessForm& form,
                                          std::span<const uint8_t> extradata = {});
// The stream header's handler code.
uint32_t LosslessStreamHandler(const LosslessForm& form);

// Fills picture rows [firstRow, endRow) of `frame` (LosslessFrameBytes)
// from `picture`, the record's packed rows of which the bytes present may
// be fewer than the picture holds.
void LosslessRows(const LosslessForm& form, std::span<const uint8_t> picture, int32_t firstRow,
                  int32_t endRow, std::span<uint8_t> frame);

// "UYVY", "16-bit RGB bitfields", "FFV1 gray12le": for messages.
std::string LosslessFormName(const LosslessForm& form);
