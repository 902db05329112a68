/*
 * Installs a message box handler for the lifetime of the object, records each box and puts the
 * previous handler back at the end. Captures that overlap must therefore end in reverse order.
 */
#include "tests/support/message_capture.h"

namespace torvex_test {

MessageCapture::MessageCapture()
    : previous_(SetMessageBoxHandler([this](const std::string& text, unsigned type) {
        shown.push_back({text, type});
        // The box is recorded first, so the callback already finds it in `shown`.
        if (onShow) onShow();
        return IDOK;
      })) {}

MessageCapture::~MessageCapture() { SetMessageBoxHandler(previous_); }

std::vector<std::string> MessageCapture::Texts() const {
  std::vector<std::string> texts;
  for (const Shown& box : shown) texts.push_back(box.text);
  return texts;
}

std::vector<unsigned> MessageCapture::Types() const {
  std::vector<unsigned> types;
  for (const Shown& box : shown) types.push_back(box.type);
  return types;
}

}  // namespace torvex_test
