/*
 * Starts the viewer: the language is chosen from the environment before QApplication exists, the
 * window opens the given files in slots 0 and 1, and Qt's event loop then runs until the
 * application ends.
 */
#include <QApplication>
#include <cstdio>

#include "convert/run_setup.h"
#include "platform/dialog/dialog_fonts.h"
#include "platform/dialog/japanese_locale.h"
#include "platform/dialog/qt_translations.h"
#include "viewer/viewer_texts.h"
#include "viewer/viewer_window.h"

// torvex-view [FILE [FILE2]]
int main(int argc, char** argv) {
  const bool japanese = UserWantsJapanese();
  if (japanese) UseJapaneseLocale();
  SetViewerJapanese(japanese);
  SetUpRuns({});
  QApplication application(argc, argv);
  InstallDialogFonts();
  if (japanese) InstallQtTranslations();
  const QStringList arguments = QApplication::arguments().mid(1);
  if (arguments.size() > 2 || arguments.contains("--help") || arguments.contains("-h")) {
    // Too many files are an error, reported on stderr with status 2; a plain request for help goes
    // to stdout with status 0.
    std::fputs("Usage: torvex-view [FILE [FILE2]]\n", arguments.size() > 2 ? stderr : stdout);
    return arguments.size() > 2 ? 2 : 0;
  }
  ViewerWindow window;
  for (int slot = 0; slot < arguments.size(); ++slot) window.OpenFile(arguments[slot], slot);
  window.show();
  return QApplication::exec();
}
