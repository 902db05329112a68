#pragma once

// The uncompressed formats named by a four-character code that we read in
// our own code rather than through a codec: those FFmpeg reads against
// their published definitions, and the grey and Bayer mosaics of cameras,
// which it does not read. Codes compare exactly: V4L2's differ in case
// alone.

#include <cstdint>
#include <optional>

#include "frame/bayer_pattern.h"
#include "frame/yuv422_layout.h"
#include "platform/avi/fourcc_rows_to_bgr.h"
#include "platform/avi/riff_fourcc.h"

enum class FourCcRows : uint8_t { kYuv422, kY41p, kGrey16, kBayer };

struct FourCcFormat {
  uint32_t code;
  FourCcRows rows;
  Yuv422Layout layout = {};                   // kYuv422
  YuvMatrix matrix = YuvMatrix::kBt601;       // kYuv422, kY41p
  unsigned shift = 0;                         // kGrey16: from the sample to 8 bits
  BayerPattern pattern = BayerPattern::kRggb; // kBayer: of the top line first
  unsigned bits = 0;                          // kBayer: of a sample
  bool packed = false;                        // kBayer: MIPI CSI-2 packing, else
                                              // bytes or little-endian words
};

namespace fourcc_formats_detail {

constexpr FourCcFormat Grey16(uint32_t code, unsigned shift) {
  return {code, FourCcRows::kGrey16, {}, YuvMatrix::kBt601, shift};
}

constexpr FourCcFormat Bayer(uint32_t code, BayerPattern pattern, unsigned bits,
                             bool packed = false) {
  return {code, FourCcRows::kBayer, {}, YuvMatrix::kBt601, 0, pattern, bits, packed};
}

}  // namespace fourcc_formats_detail

inline constexpr FourCcFormat kFourCcFormats[] = {
    // V4L2: V Y U Y.
    {MakeFourCc('V', 'Y', 'U', 'Y'), FourCcRows::kYuv422, kVyuyLayout, YuvMatrix::kBt601},
    // Another name of UYVY.
    {MakeFourCc('Y', '4', '2', '2'), FourCcRows::kYuv422, kUyvyLayout, YuvMatrix::kBt601},
    // UYVY of high-definition capture cards: BT.709 colours.
    {MakeFourCc('H', 'D', 'Y', 'C'), FourCcRows::kYuv422, kUyvyLayout, YuvMatrix::kBt709},
    {MakeFourCc('Y', '4', '1', 'P'), FourCcRows::kY41p, {}, YuvMatrix::kBt601},
    // Little-endian samples in the low bits of 16; Y16 taken as 16 bits.
    fourcc_formats_detail::Grey16(MakeFourCc('Y', '1', '0', ' '), 2),
    fourcc_formats_detail::Grey16(MakeFourCc('Y', '1', '2', ' '), 4),
    fourcc_formats_detail::Grey16(MakeFourCc('Y', '1', '6', ' '), 8),
    fourcc_formats_detail::Grey16(MakeFourCc('Y', '1', '\0', '\x10'), 8),
    // V4L2's Bayer codes, which follow no single scheme.
    fourcc_formats_detail::Bayer(MakeFourCc('B', 'A', '8', '1'), BayerPattern::kBggr, 8),
    fourcc_formats_detail::Bayer(MakeFourCc('G', 'B', 'R', 'G'), BayerPattern::kGbrg, 8),
    fourcc_formats_detail::Bayer(MakeFourCc('G', 'R', 'B', 'G'), BayerPattern::kGrbg, 8),
    fourcc_formats_detail::Bayer(MakeFourCc('R', 'G', 'G', 'B'), BayerPattern::kRggb, 8),
    fourcc_formats_detail::Bayer(MakeFourCc('B', 'G', '1', '0'), BayerPattern::kBggr, 10),
    fourcc_formats_detail::Bayer(MakeFourCc('G', 'B', '1', '0'), BayerPattern::kGbrg, 10),
    fourcc_formats_detail::Bayer(MakeFourCc('B', 'A', '1', '0'), BayerPattern::kGrbg, 10),
    fourcc_formats_detail::Bayer(MakeFourCc('R', 'G', '1', '0'), BayerPattern::kRggb, 10),
    fourcc_formats_detail::Bayer(MakeFourCc('B', 'G', '1', '2'), BayerPattern::kBggr, 12),
    fourcc_formats_detail::Bayer(MakeFourCc('G', 'B', '1', '2'), BayerPattern::kGbrg, 12),
    fourcc_formats_detail::Bayer(MakeFourCc('B', 'A', '1', '2'), BayerPattern::kGrbg, 12),
    fourcc_formats_detail::Bayer(MakeFourCc('R', 'G', '1', '2'), BayerPattern::kRggb, 12),
    fourcc_formats_detail::Bayer(MakeFourCc('B', 'Y', 'R', '2'), BayerPattern::kBggr, 16),
    fourcc_formats_detail::Bayer(MakeFourCc('G', 'B', '1', '6'), BayerPattern::kGbrg, 16),
    fourcc_formats_detail::Bayer(MakeFourCc('G', 'R', '1', '6'), BayerPattern::kGrbg, 16),
    fourcc_formats_detail::Bayer(MakeFourCc('R', 'G', '1', '6'), BayerPattern::kRggb, 16),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'B', 'A', 'A'), BayerPattern::kBggr, 10, true),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'G', 'A', 'A'), BayerPattern::kGbrg, 10, true),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'g', 'A', 'A'), BayerPattern::kGrbg, 10, true),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'R', 'A', 'A'), BayerPattern::kRggb, 10, true),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'B', 'C', 'C'), BayerPattern::kBggr, 12, true),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'G', 'C', 'C'), BayerPattern::kGbrg, 12, true),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'g', 'C', 'C'), BayerPattern::kGrbg, 12, true),
    fourcc_formats_detail::Bayer(MakeFourCc('p', 'R', 'C', 'C'), BayerPattern::kRggb, 12, true),
};

constexpr std::optional<FourCcFormat> FindFourCcFormat(uint32_t code) {
  for (const FourCcFormat& format : kFourCcFormats) {
    if (format.code == code) return format;
  }
  return std::nullopt;
}
