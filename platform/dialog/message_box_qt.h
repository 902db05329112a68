#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

// The icon of a message box type: the stop icon for MB_ICONSTOP, the
// exclamation icon for everything else, a plain MB_OK included.
QMessageBox::Icon MessageBoxIcon(unsigned type);

// The box for one message: captioned with the application name, one OK
// button, modal to `owner`; MB_SYSTEMMODAL keeps it above all windows.
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, unsigned type, QWidget* owner);

// Makes AfxMessageBox show a modal Qt message box over the active dialog,
// as MakeMessageBox builds it.
void InstallMessageBoxes();
