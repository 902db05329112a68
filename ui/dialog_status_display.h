#pragma once

#include <string>

#include "ui/status_item_texts.h"

class CDialog;

// The status area of a dialog as a run sees it. A run does not return to
// the event loop: each new text is painted at once, and pending window
// events (uncovering, resizing) are handled, user input held back.
class DialogStatusDisplay : public StatusItemTexts {
 public:
  explicit DialogStatusDisplay(CDialog& dialog) : dialog_(dialog) {}

 protected:
  void SetItemText(int id, const std::string& text) override;

 private:
  CDialog& dialog_;
};
