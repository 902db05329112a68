#pragma once

#include <string>
#include <vector>

class CDialog;

// The application object: exactly one, constructed statically. The entry
// point of the layer creates the Qt application and calls InitInstance; when
// it returns false, the exit processing runs at once.
class CWinApp {
 public:
  CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  // True starts the application's own event loop.
  virtual bool InitInstance();
  virtual int Run();
  // Gives the process's exit status.
  virtual int ExitInstance();

  CDialog* m_pMainWnd = nullptr;
  std::string m_pszAppName;  // set by the entry point
  // The command line after the program's name, without Qt's own options;
  // set by the entry point.
  std::vector<std::string> m_arguments;
};

CWinApp* AfxGetApp();
CDialog* AfxGetMainWnd();

// The application's name (the caption of message boxes): the executable's
// file name without its extension.
std::string AfxGetAppName();

// The layer's entry point, run by main.
int AfxWinMain(int argc, char** argv);
