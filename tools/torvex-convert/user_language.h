#pragma once

#include <string>

#include "convert/run_texts.h"

// The message catalogue's domain: share/locale/LANG/LC_MESSAGES/torvex.mo.
inline constexpr char kTextDomain[] = "torvex";

// Takes the user's language for messages from the locale (LC_ALL,
// LC_MESSAGES, LANG, and LANGUAGE, as GNU tools do), with the catalogue
// found from the program's own folder; the system's reasons (strerror)
// follow it too. The other categories stay C: numbers are read and written
// as ever. Called once by main.
void UseTheUsersLanguage();

// The text in the user's language: the catalogue's translation of the
// English form, the English form itself where there is none (the C locale).
std::string Localized(TextEntry text);
template <typename Key>
std::string Localized(Key key) {
  return Localized(TextOf(key));
}
