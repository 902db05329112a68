#include "convert/frame_rate.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

namespace {

// atof in the C locale, whatever locale the process has set: "." is always
// the decimal separator.
double AtofInCLocale(const std::string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

uint32_t FrameRateMilliFromText(const std::string& text) {
  const double product = AtofInCLocale(text) * 1000.0;
  // Truncation to int32 is defined only for products in (-2^31 - 1, 2^31).
  if (!std::isfinite(product) || product >= 2147483648.0 || product <= -2147483649.0) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(product));
}
