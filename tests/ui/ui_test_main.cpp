#include <gtest/gtest.h>

#include <QApplication>

#include "platform/dialog/dialog_fonts.h"
#include "platform/dialog/japanese_locale.h"
#include "platform/dialog/qt_translations.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // No screen needed, also when the test list is read at build time.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  UseJapaneseLocale();
  QApplication application(argc, argv);
  InstallDialogFonts();
  InstallQtTranslations();
  return RUN_ALL_TESTS();
}
