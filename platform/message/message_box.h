#pragma once

#include <functional>
#include <string>

// Message box types and results, as the framework names them.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Shows a message: the dialog shows a box, the command line prints a line.
// Without a handler the text goes to standard error.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);

using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;

// Replaces the handler (an empty one restores the default); returns the
// previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
