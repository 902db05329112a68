/*
 * Starts and ends a dialog program. The CWinApp constructor records its object in theApplication;
 * AfxWinMain finds it there, gives it the command line, checks for a display, and sets up the
 * locale and Qt before calling InitInstance. Both outcomes end in ExitInstance, either directly or
 * through Run once the event loop has finished.
 */
#include "platform/dialog/win_app.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/dialog/dialog_fonts.h"
#include "platform/dialog/japanese_locale.h"
#include "platform/dialog/message_box_qt.h"
#include "platform/dialog/qt_translations.h"

namespace {

CWinApp* theApplication = nullptr;

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  // A variable set to empty text counts as not set.
  return value != nullptr && *value != '\0';
}

bool DisplayConfigured() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

std::string ExecutableBaseName() {
  // Only the last extension is cut: "tool.v2.bin" gives "tool.v2".
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

}  // namespace

CWinApp::CWinApp() { theApplication = this; }

CWinApp::~CWinApp() {
  // An object that a later one has replaced must not clear the later one's registration.
  if (theApplication == this) theApplication = nullptr;
}

std::optional<int> CWinApp::TakeCommandLine(int argc, char** argv) {
  // With argc 3 this keeps argv[1] and argv[2]; with argc 0 the range is empty.
  m_arguments.assign(argv + std::min(argc, 1), argv + argc);
  return std::nullopt;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::Run() {
  QApplication::exec();
  return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() { return theApplication; }

CDialog* AfxGetMainWnd() { return theApplication ? theApplication->m_pMainWnd : nullptr; }

std::string AfxGetAppName() {
  if (theApplication && !theApplication->m_pszAppName.empty()) return theApplication->m_pszAppName;
  return ExecutableBaseName();
}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  if (const std::optional<int> status = app->TakeCommandLine(argc, argv)) return *status;
  if (!DisplayConfigured()) {
    // No QApplication exists yet, so the name comes from argv[0]: "/usr/bin/tool" gives "tool".
    const char* name = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    std::cerr << (name       ? name + 1
                  : argc > 0 ? argv[0]
                             : "")
              << ": ダイアログを開く画面がありません (DISPLAY、WAYLAND_DISPLAY、"
                 "QT_QPA_PLATFORM のどれも設定されていません)\n";
    return 1;
  }
  UseJapaneseLocale();
  // Qt is given the program's name alone: the arguments are the program's.
  int qtArgc = std::min(argc, 1);
  // QApplication keeps references to qtArgc and argv, so both must outlive it.
  QApplication application(qtArgc, argv);
  InstallDialogFonts();
  InstallQtTranslations();
  InstallMessageBoxes();
  app->m_pszAppName = ExecutableBaseName();
  if (app->InitInstance()) return app->Run();
  return app->ExitInstance();
}
