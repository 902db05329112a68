/*
 * Builds the pieces of JSON output, namely strings, numbers and base64 text, each returned as a
 * new string for the caller to join into a document. The functions share no state and need no
 * order of calls.
 */
#include "tools/torvex-convert/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "tools/torvex-convert/utf8_text.h"

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text.substr(i));
      if (length == 0) {
        json += "\\ufffd";
      } else {
        json += text.substr(i, length);
        // The loop's own ++i takes the last byte, so a three-byte character moves i by 2 here.
        i += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

std::string JsonNumber(double value) {
  // A double in shortest form takes at most 24 characters, as in -2.2250738585072014e-308, so the
  // conversion cannot run out of room.
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (std::size_t b = 0; b < 3; ++b) {
      group = group << 8 | (b < count ? static_cast<unsigned char>(bytes[i + b]) : 0u);
    }
    for (std::size_t digit = 0; digit < 4; ++digit) {
      // A group of count bytes fills count + 1 digits and '=' pads the rest: the single byte 0x4D
      // gives the group 0x4D0000, digits 19 and 16, hence "TQ==".
      text += digit <= count ? kDigits[group >> (18 - 6 * digit) & 0x3F] : '=';
    }
  }
  return text;
}
