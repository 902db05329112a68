/*
 * Edits the process environment, which child processes started later also inherit.
 */
#include "platform/dialog/japanese_locale.h"

#include <QByteArray>
#include <QtGlobal>

void UseJapaneseLocale() {
  qunsetenv("LC_ALL");
  qputenv("LC_MESSAGES", "ja_JP.UTF-8");
  qputenv("LC_TIME", "ja_JP.UTF-8");
  qputenv("LANGUAGE", "ja");
}
