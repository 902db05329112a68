/*
 * Passes each message to one process-wide handler, or prints it to standard error and answers IDOK
 * when none is set.
 */
#include "platform/message/message_box.h"

#include <cstdio>
#include <utility>

namespace {

MessageBoxHandler& CurrentHandler() {
  // Built on first use, so messages during static initialization find it ready.
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

int AfxMessageBox(const std::string& text, unsigned type) {
  const MessageBoxHandler& handler = CurrentHandler();
  if (handler) return handler(text, type);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return IDOK;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}
