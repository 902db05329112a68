#pragma once

#include <string>

#include "convert/status_display.h"

class CDialog;

// The status area of a dialog as a run sees it. A run does not return to
// the event loop: each new text is painted at once, and pending window
// events (uncovering, resizing) are handled, user input held back.
class DialogStatusDisplay : public StatusDisplay {
 public:
  explicit DialogStatusDisplay(CDialog& dialog) : dialog_(dialog) {}
  void SetItemText(int id, const std::string& text) override;

 private:
  CDialog& dialog_;
};
