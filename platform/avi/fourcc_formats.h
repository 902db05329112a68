#pragma once

// The uncompressed formats named by a four-character code that we read in
// our own code rather than through a codec: those FFmpeg reads against
// their published definitions, and grey of more than 8 bits, which it does
// not read. Codes compare exactly: V4L2's differ in case alone.

#include <cstdint>
#include <optional>

#include "frame/yuv422_layout.h"
#include "platform/avi/fourcc_rows_to_bgr.h"
#include "platform/avi/riff_fourcc.h"

enum class FourCcRows : uint8_t { kYuv422, kY41p, kGrey16 };

struct FourCcFormat {
  uint32_t code;
  FourCcRows rows;
  Yuv422Layout layout;  // kYuv422
  YuvMatrix matrix;     // kYuv422, kY41p
  unsigned shift;       // kGrey16: from the sample to 8 bits
};

inline constexpr FourCcFormat kFourCcFormats[] = {
    // V4L2: V Y U Y.
    {MakeFourCc('V', 'Y', 'U', 'Y'), FourCcRows::kYuv422, kVyuyLayout, YuvMatrix::kBt601, 0},
    // Another name of UYVY.
    {MakeFourCc('Y', '4', '2', '2'), FourCcRows::kYuv422, kUyvyLayout, YuvMatrix::kBt601, 0},
    // UYVY of high-definition capture cards: BT.709 colours.
    {MakeFourCc('H', 'D', 'Y', 'C'), FourCcRows::kYuv422, kUyvyLayout, YuvMatrix::kBt709, 0},
    {MakeFourCc('Y', '4', '1', 'P'), FourCcRows::kY41p, {}, YuvMatrix::kBt601, 0},
    // Little-endian samples in the low bits of 16; Y16 taken as 16 bits.
    {MakeFourCc('Y', '1', '0', ' '), FourCcRows::kGrey16, {}, YuvMatrix::kBt601, 2},
    {MakeFourCc('Y', '1', '2', ' '), FourCcRows::kGrey16, {}, YuvMatrix::kBt601, 4},
    {MakeFourCc('Y', '1', '6', ' '), FourCcRows::kGrey16, {}, YuvMatrix::kBt601, 8},
    {MakeFourCc('Y', '1', '\0', '\x10'), FourCcRows::kGrey16, {}, YuvMatrix::kBt601, 8},
};

constexpr std::optional<FourCcFormat> FindFourCcFormat(uint32_t code) {
  for (const FourCcFormat& format : kFourCcFormats) {
    if (format.code == code) return format;
  }
  return std::nullopt;
}
