/*
 * Maps Bayer patterns and demosaic methods to and from their names, and tells which colour a
 * mosaic position holds. Parsing tries each table entry against the function that prints it, so
 * both directions share one spelling. The colour lookups depend only on whether row and column are
 * even or odd, since a mosaic repeats every two rows and columns.
 */
#include "frame/bayer_pattern.h"

#include <array>

#include "frame/ascii_case.h"

namespace {

// Parsing sees only the values listed here: a pattern left out would still print but never be
// found by name.
constexpr std::array<BayerPattern, 4> kPatterns = {BayerPattern::kRggb, BayerPattern::kBggr,
                                                   BayerPattern::kGrbg, BayerPattern::kGbrg};
constexpr std::array<DemosaicMethod, 2> kMethods = {DemosaicMethod::kMalvar,
                                                    DemosaicMethod::kBilinear};

}  // namespace

std::string_view BayerPatternName(BayerPattern pattern) {
  switch (pattern) {
    case BayerPattern::kRggb:
      return "RGGB";
    case BayerPattern::kBggr:
      return "BGGR";
    case BayerPattern::kGrbg:
      return "GRBG";
    case BayerPattern::kGbrg:
      return "GBRG";
  }
  // Reached only by a value outside the enumerators, which gets an empty name.
  return {};
}

std::optional<BayerPattern> BayerPatternFromName(std::string_view name) {
  for (const BayerPattern pattern : kPatterns) {
    if (EqualIgnoringCase(name, BayerPatternName(pattern))) return pattern;
  }
  return std::nullopt;
}

std::string_view DemosaicMethodName(DemosaicMethod method) {
  return method == DemosaicMethod::kMalvar ? "malvar" : "bilinear";
}

std::optional<DemosaicMethod> DemosaicMethodFromName(std::string_view name) {
  for (const DemosaicMethod method : kMethods) {
    if (EqualIgnoringCase(name, DemosaicMethodName(method))) return method;
  }
  return std::nullopt;
}

BayerRowColours BayerColoursOfRow(BayerPattern pattern, std::size_t row) {
  // Row 0 of each pattern; row 1 has green in the other columns and the
  // other chroma.
  const bool greenFirst = pattern == BayerPattern::kGrbg || pattern == BayerPattern::kGbrg;
  const bool redFirstRow = pattern == BayerPattern::kRggb || pattern == BayerPattern::kGrbg;
  const bool odd = row % 2 != 0;
  // For GRBG row 1 both flags start true and the odd row flips them: blue at even columns, green
  // between.
  return {greenFirst != odd, redFirstRow != odd};
}

std::size_t BayerChannelAt(BayerPattern pattern, std::size_t row, std::size_t column) {
  const BayerRowColours colours = BayerColoursOfRow(pattern, row);
  // RGGB row 0 has greenFirst false, so column 0 falls through to red (2) and column 1 is green
  // (1).
  if ((column % 2 == 0) == colours.greenFirst) return 1;
  return colours.redRow ? 2 : 0;
}
