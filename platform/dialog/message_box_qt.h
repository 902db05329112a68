#pragma once

#include <QMessageBox>

// The icon of a message box type: the stop icon for MB_ICONSTOP, the
// exclamation icon for everything else, a plain MB_OK included.
QMessageBox::Icon MessageBoxIcon(unsigned type);

// Makes AfxMessageBox show a modal Qt message box over the active dialog,
// captioned with the application name, with one OK button; MB_SYSTEMMODAL
// keeps it above all windows.
void InstallMessageBoxes();
