#pragma once

#include <cstdint>
#include <string_view>

// The phases of a run as the status area names them.
enum class RunPhase {
  kAnalysingFrm,  // counting the records of the FRM file
  kConvertingFrmToAvi,
  kConvertingAviToFrm,
};

// The status area a run reports its progress to; what it shows must become
// visible at once, the run does not return to an event loop in between.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  // A converting phase also opens the frame counter at 0 of 0.
  virtual void ShowPhase(RunPhase phase) = 0;
  virtual void ShowTypeName(std::string_view name) = 0;
  virtual void ShowTotal(int64_t frames) = 0;
  virtual void ShowFrameCounter(int64_t frame) = 0;
};
