/*
 * Shows a message in the framework's box, from an owned copy of the text.
 */
#include "convert/run_messages.h"

#include <string>

#include "platform/message/message_box.h"

void ShowRunMessage(std::string_view text) {
  AfxMessageBox(std::string(text), MB_OK | MB_ICONEXCLAMATION);
}
