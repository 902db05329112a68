/*
 * Builds the about box from the dialog template, adding nothing of its own.
 */
#include "ui/about_dlg.h"

#include "res/dialog_templates.h"

CAboutDlg::CAboutDlg() : CDialog(AboutDialogTemplate()) {}
