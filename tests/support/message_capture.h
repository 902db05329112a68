#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/message/message_box.h"

namespace torvex_test {

// Collects the messages shown while it lives; each box is answered OK.
class MessageCapture {
 public:
  struct Shown {
    std::string text;
    unsigned type;
  };
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::vector<std::string> Texts() const;
  std::vector<unsigned> Types() const;

  std::vector<Shown> shown;
  // Runs inside the box, as a real box would run while it is up.
  std::function<void()> onShow;

 private:
  MessageBoxHandler previous_;
};

}  // namespace torvex_test
