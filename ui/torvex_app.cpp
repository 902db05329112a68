#include "ui/torvex_app.h"

#include "convert/run_setup.h"

#include "ui/torvex_dlg.h"

bool CTorvexApp::InitInstance() {
  SetUpRuns({});
  CTorvexDlg dlg;
  dlg.SetCommandLinePaths(m_arguments);
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return false;
}
