/*
 * Puts a run's failures and status texts on the screen while the run holds the calling thread, and
 * turns its two framework reports into exceptions afterwards.
 */
#include "ui/dialog_run_observer.h"

#include <QCoreApplication>

#include "platform/dialog/dialog.h"
#include "platform/file/exceptions.h"
#include "platform/message/message_box.h"

void DialogRunObserver::Failed(const RunFailure& failure) {
  // These two get no box here: RaiseFrameworkReport throws them later, and a box as well would
  // report them twice.
  if (failure.what == RunMessage::kFileReport || failure.what == RunMessage::kMemoryReport) return;
  AfxMessageBox(RunFailureText(failure), MB_OK | MB_ICONEXCLAMATION);
}

void DialogRunObserver::SetItemText(int id, const std::string& text) {
  dialog_.SetDlgItemText(id, text);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RaiseFrameworkReport(const RunResult& result) {
  if (result.failures.empty()) return;
  // Only the last failure decides, so a report that another failure follows is not raised.
  const RunFailure& failure = result.failures.back();
  if (failure.what == RunMessage::kMemoryReport) throw CMemoryException();
  if (failure.what == RunMessage::kFileReport) {
    throw CFileException(failure.fileCause, failure.file,
                         failure.systemError != 0 ? failure.systemError : -1);
  }
}
