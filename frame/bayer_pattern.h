#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The colour filter mosaic of a sensor, named by the colours of the first
// two samples of FRM row 0 and then of row 1.
enum class BayerPattern { kRggb, kBggr, kGrbg, kGbrg };

// How the two missing colours of each sample are estimated.
enum class DemosaicMethod {
  // Gradient-corrected linear interpolation (Malvar, He and Cutler, 2004).
  kMalvar,
  // Means of the nearest samples of the colour, as libswscale computes them.
  kBilinear,
};

// "RGGB", "BGGR", "GRBG", "GBRG".
std::string_view BayerPatternName(BayerPattern pattern);
// The pattern of a name in any case; none for any other text.
std::optional<BayerPattern> BayerPatternFromName(std::string_view name);

// "malvar", "bilinear".
std::string_view DemosaicMethodName(DemosaicMethod method);
// The method of a name in any case; none for any other text.
std::optional<DemosaicMethod> DemosaicMethodFromName(std::string_view name);

// The colours of one mosaic row: green at every other sample, at the even
// columns or the odd ones, and red or blue between.
struct BayerRowColours {
  bool greenFirst = false;  // green at columns 0, 2, 4, ...
  bool redRow = false;      // the samples between the greens are red
  friend bool operator==(const BayerRowColours&, const BayerRowColours&) = default;
};

// The colours of FRM row `row` of a mosaic of `pattern`.
BayerRowColours BayerColoursOfRow(BayerPattern pattern, std::size_t row);

// The channel (0 blue, 1 green, 2 red of a BGR pixel) that the filter of
// FRM row `row`, column `column` passes.
std::size_t BayerChannelAt(BayerPattern pattern, std::size_t row, std::size_t column);
