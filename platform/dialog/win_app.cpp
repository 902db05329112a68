#include "platform/dialog/win_app.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>

#include "platform/dialog/dialog_fonts.h"
#include "platform/dialog/japanese_locale.h"
#include "platform/dialog/message_box_qt.h"
#include "platform/dialog/qt_translations.h"

namespace {

CWinApp* theApplication = nullptr;

std::string ExecutableBaseName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

}  // namespace

CWinApp::CWinApp() { theApplication = this; }

CWinApp::~CWinApp() {
  if (theApplication == this) theApplication = nullptr;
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
  UseJapaneseLocale();
  QApplication application(argc, argv);
  InstallDialogFonts();
  InstallQtTranslations();
  InstallMessageBoxes();
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  app->m_pszAppName = ExecutableBaseName();
  // Qt's own options are gone from argv by now.
  app->m_arguments.assign(argv + std::min(argc, 1), argv + argc);
  if (app->InitInstance()) return app->Run();
  return app->ExitInstance();
}
