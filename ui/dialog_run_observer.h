#pragma once

#include <string>

#include "convert/run_result.h"
#include "ui/status_item_texts.h"

class CDialog;

// A run as the dialog shows it. A run does not return to the event loop:
// each new status text is painted at once, and pending window events
// (uncovering, resizing) are handled, user input held back. Each of the
// run's messages is a message box; the framework's reports are left to
// the dialog, which hands them to the framework once the run returned.
class DialogRunObserver : public StatusItemTexts {
 public:
  explicit DialogRunObserver(CDialog& dialog) : dialog_(dialog) {}

  void Failed(const RunFailure& failure) override;

 protected:
  void SetItemText(int id, const std::string& text) override;

 private:
  CDialog& dialog_;
};

// Raises the framework's exception behind the result's report of a file
// exception or a failed allocation, if it has one, for the framework's
// report; else returns.
void RaiseFrameworkReport(const RunResult& result);
