#include "tools/torvex-convert/user_language.h"

#include <libintl.h>
#include <locale.h>

#include <filesystem>
#include <system_error>

namespace {

// The C library's domain, whose translations strerror and strsignal give.
constexpr char kSystemDomain[] = "libc";

}  // namespace

void UseTheUsersLanguage() {
  // Only the messages' category follows the user: numbers are read and
  // written as in the C locale, and the system's reasons (strerror) come in
  // the user's language where the C library has a translation.
  setlocale(LC_MESSAGES, "");
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::string folder = (program.parent_path() / TORVEX_LOCALE_PATH).lexically_normal();
    bindtextdomain(kTextDomain, folder.c_str());
  }
  // Both catalogues' texts in UTF-8, the characters the lines are written
  // in, whatever the character type's category (C: ASCII).
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  bind_textdomain_codeset(kSystemDomain, "UTF-8");
}

std::string Localized(TextEntry text) {
  const std::string english(text.english);
  return dgettext(kTextDomain, english.c_str());
}
