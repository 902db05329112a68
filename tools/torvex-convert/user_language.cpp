#include "tools/torvex-convert/user_language.h"

#include <libintl.h>
#include <locale.h>

#include <filesystem>
#include <system_error>

namespace {

// The user's locale for messages, taken only around the catalogue's look-up:
// the process stays in the C locale, so numbers read and print as ever and
// the causes (strerror among them) stay in the one language of the parsers'
// reasons.
locale_t messagesLocale = nullptr;

}  // namespace

void UseTheUsersLanguage() {
  messagesLocale = newlocale(LC_MESSAGES_MASK, "", nullptr);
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
  if (messagesLocale == nullptr) return english;
  const locale_t previous = uselocale(messagesLocale);
  std::string localized = dgettext(kTextDomain, english.c_str());
  uselocale(previous);
  return localized;
}
