#include "convert/frame_rate.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

namespace {

// atof in the C locale, whatever locale the process has set: "." is always
// the decimal separator. Numbers are decimal: of "0x1E" only the "0" is read.
double AtofInCLocale(const std::string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start != std::string::npos) {
    const std::size_t digits = start + (text[start] == '+' || text[start] == '-' ? 1 : 0);
    if (text.compare(digits, 2, "0x") == 0 || text.compare(digits, 2, "0X") == 0) return 0.0;
  }
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

uint32_t FrameRateMilliFromText(const std::string& text) {
  const double product = AtofInCLocale(text) * 1000.0;
  // Truncation to int32 is defined only for products in (-2^31 - 1, 2^31).
  if (!std::isfinite(product) || product >= 2147483648.0 || product <= -2147483649.0) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(product));
}
