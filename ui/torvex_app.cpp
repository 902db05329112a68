#include "ui/torvex_app.h"

#include "ui/torvex_dlg.h"

bool CTorvexApp::InitInstance() {
  CTorvexDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return false;
}
