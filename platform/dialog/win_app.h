#pragma once

#include <optional>
#include <string>
#include <vector>

class CDialog;

// The application object: exactly one, constructed statically. The entry
// point of the layer hands it the command line, then, given a display,
// creates the Qt application and calls InitInstance; when that returns
// false, the exit processing runs at once.
class CWinApp {
 public:
  CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  // Takes the command line (argv[0] the program's name) before any window
  // system is reached: an exit status ends the program there (help, version,
  // wrong usage); none goes on. By default the arguments become m_arguments.
  virtual std::optional<int> TakeCommandLine(int argc, char** argv);
  // True starts the application's own event loop.
  virtual bool InitInstance();
  virtual int Run();
  // Gives the process's exit status.
  virtual int ExitInstance();

  CDialog* m_pMainWnd = nullptr;
  std::string m_pszAppName;  // set by the entry point
  // The arguments the program works with, set by TakeCommandLine.
  std::vector<std::string> m_arguments;
};

CWinApp* AfxGetApp();
CDialog* AfxGetMainWnd();

// The application's name (the caption of message boxes): the executable's
// file name without its extension.
std::string AfxGetAppName();

// The layer's entry point, run by main. Without a display to open windows
// on (neither DISPLAY nor WAYLAND_DISPLAY, and no QT_QPA_PLATFORM chosen) it
// says so in one line on standard error and gives 1.
int AfxWinMain(int argc, char** argv);
