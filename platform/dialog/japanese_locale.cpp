#include "platform/dialog/japanese_locale.h"

#include <QLocale>
#include <QtGlobal>

void UseJapaneseLocale() {
  qputenv("LC_ALL", "ja_JP.UTF-8");
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}
