/*
 * Writes each status text into the dialog and lets it repaint before the run continues.
 */
#include "ui/dialog_status_display.h"

#include <QCoreApplication>

#include "platform/dialog/dialog.h"

void DialogStatusDisplay::SetItemText(int id, const std::string& text) {
  dialog_.SetDlgItemText(id, text);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
