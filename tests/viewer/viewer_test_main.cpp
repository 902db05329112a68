/*
 * Runs the viewer tests in English under one QApplication, offscreen unless QT_QPA_PLATFORM is
 * set, which must happen before Qt starts.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/dialog/dialog_fonts.h"
#include "viewer/viewer_texts.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  SetViewerJapanese(false);
  QApplication application(argc, argv);
  InstallDialogFonts();
  return RUN_ALL_TESTS();
}
