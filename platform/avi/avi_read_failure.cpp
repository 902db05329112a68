#include "platform/avi/avi_read_failure.h"

#include <cstdio>

std::string AviReadFailure::Text() const {
  return "offset " + std::to_string(offset) + ", " + subject + ": expected " + expected +
         ", found " + found;
}

std::string FourCcText(uint32_t code) {
  std::string text = "'";
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", code);
      return hex;
    }
    text += c;
  }
  return text + "'";
}
