/*
 * Turns a file name into text that fits on one line and that a shell reads back as the same bytes.
 * A first pass looks for a character that needs escaping and gives the name back unchanged if
 * there is none; a second pass writes the quoted form. Both step by the lengths CharacterAt gives,
 * so a well-formed character is not split.
 */
#include "tools/torvex-convert/shown_name.h"

#include <cstdio>

#include "tools/torvex-convert/utf8_text.h"

namespace {

// The bytes of the character at the start of `name`, and whether they must
// be escaped: a control character or a byte outside well-formed UTF-8.
struct Character {
  std::size_t length = 1;
  bool escaped = false;
};

Character CharacterAt(std::string_view name) {
  const auto lead = static_cast<unsigned char>(name[0]);
  if (lead < 0x80) return {1, lead < 0x20 || lead == 0x7F};
  const std::size_t length = Utf8SequenceLength(name);
  // A malformed byte counts as one character, so the scan resumes at the very next byte.
  if (length == 0) return {1, true};
  // U+0080 to U+009F, the C1 controls.
  const bool c1 = lead == 0xC2 && static_cast<unsigned char>(name[1]) <= 0x9F;
  return {length, c1};
}

void AppendEscape(std::string& shown, unsigned char byte) {
  static constexpr char kNamed[] = "abtnvfr";
  // Bytes 7 to 13 index kNamed, so 10 takes its fourth letter, n; others become three octal
  // digits, 0x1B giving \033.
  if (byte >= '\a' && byte <= '\r') {
    shown += '\\';
    shown += kNamed[byte - '\a'];
    return;
  }
  char octal[8];
  std::snprintf(octal, sizeof octal, "\\%03o", byte);
  shown += octal;
}

}  // namespace

std::string ShownName(std::string_view name) {
  bool plain = true;
  for (std::size_t i = 0; i < name.size() && plain;) {
    const Character character = CharacterAt(name.substr(i));
    plain = !character.escaped;
    i += character.length;
  }
  if (plain) return std::string(name);

  std::string shown = "'";
  bool escaping = false;  // within $'...'
  for (std::size_t i = 0; i < name.size();) {
    const Character character = CharacterAt(name.substr(i));
    if (character.escaped) {
      // A run of escaped characters shares one $'...': a, newline, tab, b comes out as
      // 'a'$'\n\t''b'.
      if (!escaping) shown += "'$'";
      escaping = true;
      for (std::size_t b = 0; b < character.length; ++b) {
        AppendEscape(shown, static_cast<unsigned char>(name[i + b]));
      }
    } else if (name[i] == '\'') {
      // Closes whichever quotes are open, plain or $'...', and opens plain ones again.
      shown += "'\\''";
      escaping = false;
    } else {
      if (escaping) shown += "''";
      escaping = false;
      shown += name.substr(i, character.length);
    }
    i += character.length;
  }
  return shown + "'";
}
