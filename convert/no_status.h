#pragma once

#include "convert/status_display.h"

// A status display that shows nothing, for runs without a status area.
class NoStatus : public StatusDisplay {
 public:
  void ShowPhase(RunPhase) override {}
  void ShowTypeName(std::string_view) override {}
  void ShowTotal(int64_t) override {}
  void ShowFrameCounter(int64_t) override {}
};
