#include "tools/torvex-convert/user_language.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>

void UseTheUsersLanguage() {
  std::setlocale(LC_MESSAGES, "");
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::string folder = (program.parent_path() / TORVEX_LOCALE_PATH).lexically_normal();
    bindtextdomain(kTextDomain, folder.c_str());
  }
  // The catalogue's texts in UTF-8 whatever the character type's category.
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

std::string Localized(TextEntry text) {
  const std::string english(text.english);
  return dgettext(kTextDomain, english.c_str());
}
