#pragma once

#include "platform/dialog/win_app.h"

// The application: takes its options, runs the main dialog modally, then
// lets the program end.
class CTorvexApp : public CWinApp {
 public:
  // --help and --version print and end the program, as wrong usage does;
  // the paths are kept for the dialog.
  std::optional<int> TakeCommandLine(int argc, char** argv) override;
  bool InitInstance() override;
};
