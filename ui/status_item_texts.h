#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/run_observer.h"

// The status area as the main dialog's six static texts: the progress a run
// reports becomes the texts of items 1006-1011, numbers in decimal.
class StatusItemTexts : public RunObserver {
 public:
  void ShowPhase(RunPhase phase) override;
  void ShowTypeName(std::string_view name) override;
  void ShowTotal(int64_t frames) override;
  void ShowFrameCounter(int64_t frame) override;

 protected:
  virtual void SetItemText(int id, const std::string& text) = 0;
};
