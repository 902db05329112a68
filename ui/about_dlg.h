#pragma once

#include "platform/dialog/dialog.h"

// The about box (template 100): icon, version text and OK.
class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};
