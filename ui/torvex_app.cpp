/*
 * Decides from the command line whether the program ends with an exit code or goes on to the
 * dialog, then runs that dialog. TakeCommandLine has to come first, as it stores the paths
 * InitInstance hands over.
 */
#include "ui/torvex_app.h"

#include <iostream>

#include "convert/run_setup.h"
#include "res/version_info.h"
#include "ui/app_command_line.h"
#include "ui/torvex_dlg.h"

std::optional<int> CTorvexApp::TakeCommandLine(int argc, char** argv) {
  const AppCommandLine command = ParseAppCommandLine(argc, argv);
  if (std::holds_alternative<ShowTheHelp>(command)) {
    std::cout << kAppHelp;
    return 0;
  }
  if (std::holds_alternative<ShowTheVersion>(command)) {
    std::cout << "torvex " << kVersionText << '\n';
    return 0;
  }
  if (const auto* wrong = std::get_if<WrongUsage>(&command)) {
    std::cerr << "torvex: " << wrong->reason << '\n' << kAppUsageHint;
    return 2;
  }
  // A further alternative in AppCommandLine needs its own branch above, or std::get throws here.
  m_arguments = std::get<OpenTheDialog>(command).paths;
  return std::nullopt;
}

bool CTorvexApp::InitInstance() {
  SetUpRuns({});
  CTorvexDlg dlg;
  dlg.SetCommandLinePaths(m_arguments);
  // Points at a local, so it is cleared again before dlg goes out of scope.
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return false;
}
