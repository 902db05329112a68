// Renders the main dialog (fresh and with a filled status area), the about
// box, a message box and the destination chooser (in a folder with a
// subfolder and two AVI files) to PNG files in the folder given, to check
// the look by eye.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_fonts.h"
#include "platform/dialog/file_dialog.h"
#include "platform/dialog/japanese_locale.h"
#include "platform/dialog/message_box_qt.h"
#include "platform/dialog/qt_translations.h"
#include "platform/message/message_box.h"
#include "res/resource_ids.h"
#include "ui/about_dlg.h"
#include "ui/torvex_dlg.h"

namespace {

bool Save(QWidget* widget, const QString& path) {
  widget->show();
  QApplication::processEvents();
  const bool saved = widget->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "failed", qPrintable(path));
  return saved;
}

// Grabs the modal window that `open` shows, then closes it.
bool SaveModal(const std::function<void()>& open, const QString& path) {
  bool saved = false;
  QTimer::singleShot(300, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    saved = Save(modal, path);
    modal->close();
  });
  open();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  UseJapaneseLocale();
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvex-screenshot DIR\n");
    return 2;
  }
  InstallDialogFonts();
  InstallQtTranslations();
  InstallMessageBoxes();
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(dir.path());

  bool ok = true;
  CTorvexDlg main;
  main.Create();
  ok &= Save(main.Window(), dir.filePath("main.png"));
  // The status area as a run fills it.
  main.SetDlgItemText(IDC_SOURCE_PATH, "/home/user/capture/take1.frm");
  main.SetDlgItemText(IDC_DESTINATION_PATH, "/home/user/capture/take1.avi");
  for (const auto& [id, text] :
       std::vector<std::pair<int, std::string>>{{kStatusPhase, "FRMファイル解析中"},
                                                {kStatusTypeLabel, "ピクチャタイプ："},
                                                {kStatusTypeName, "YUY2-16"},
                                                {kStatusFramesDone, "12345"},
                                                {kStatusSeparator, "/"},
                                                {kStatusTotal, "99999"}})
    main.SetDlgItemText(id, text);
  ok &= Save(main.Window(), dir.filePath("running.png"));

  CAboutDlg about;
  about.Create();
  ok &= Save(about.Window(), dir.filePath("about.png"));
  about.EndDialog(IDOK);

  ok &= SaveModal([] { AfxMessageBox("正常終了しました", MB_OK); }, dir.filePath("message.png"));
  QTemporaryDir captures;
  QDir(captures.path()).mkdir(QStringLiteral("archive"));
  for (const auto& [name, size] : std::vector<std::pair<QString, int>>{
           {QStringLiteral("take1.avi"), 123456}, {QStringLiteral("take2.avi"), 2048}}) {
    QFile file(captures.filePath(name));
    ok &= file.open(QIODevice::WriteOnly) && file.resize(size);
  }
  ok &= SaveModal(
      [&] {
        CFileDialog chooser(false, "torvex", OFN_OVERWRITEPROMPT, "AVI File (*.avi)|*.avi||");
        chooser.SetTitle("Output file name key-in or select");
        chooser.SetInitialFolder(captures.path().toStdString());
        chooser.DoModal();
      },
      dir.filePath("chooser.png"));
  return ok ? 0 : 1;
}
