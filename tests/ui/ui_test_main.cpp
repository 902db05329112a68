#include <gtest/gtest.h>

#include <QApplication>
#include <QTranslator>

#include "platform/dialog/dialog_fonts.h"
#include "platform/dialog/qt_translations.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  InstallDialogFonts();
  QTranslator translator;
  if (LoadQtTranslations(translator)) QApplication::installTranslator(&translator);
  return RUN_ALL_TESTS();
}
