/*
 * Routes messages to Qt: the installed handler picks an owner window, has the box built and blocks
 * in exec until the user closes it.
 */
#include "platform/dialog/message_box_qt.h"

#include <QApplication>

#include "platform/dialog/dialog.h"
#include "platform/dialog/win_app.h"
#include "platform/message/message_box.h"

QMessageBox::Icon MessageBoxIcon(unsigned type) {
  // Only bits 4 to 7 choose the icon, so flags outside them, such as the modality, do not disturb
  // the comparison.
  return (type & 0xF0) == MB_ICONSTOP ? QMessageBox::Critical : QMessageBox::Warning;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, unsigned type,
                                            QWidget* owner) {
  auto box =
      std::make_unique<QMessageBox>(MessageBoxIcon(type), QString::fromStdString(AfxGetAppName()),
                                    QString::fromStdString(text), QMessageBox::Ok, owner);
  if (type & MB_SYSTEMMODAL) box->setWindowFlag(Qt::WindowStaysOnTopHint);
  return box;
}

void InstallMessageBoxes() {
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    QWidget* owner = QApplication::activeModalWidget();
    // With no modal dialog active the main window owns the box; with neither, it has no owner.
    if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->Window();
    // The box shows the arrow, also when it comes up under a wait cursor.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    MakeMessageBox(text, type, owner)->exec();
    // Cursor overrides stack, so this uncovers a wait cursor set earlier.
    QApplication::restoreOverrideCursor();
    return IDOK;
  });
}
