#pragma once

#include "platform/dialog/win_app.h"

// The application: runs the main dialog modally, then lets the program end.
class CTorvexApp : public CWinApp {
 public:
  bool InitInstance() override;
};
