#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/run_failure.h"
#include "convert/run_texts.h"

// The phases of a run as the status area names them.
enum class RunPhase {
  kAnalysingFrm,  // counting the records of the FRM file
  kConvertingFrmToAvi,
  kConvertingAviToFrm,
};

// A frame converted although it is not wholly its own.
struct RunWarning {
  RunWarningKind kind = RunWarningKind::kCompletedWithBlack;
  int64_t position = 0;  // FRM: the record, from 0; AVI: the stream position
};

// Hears a run as it happens, on the run's thread. What it shows must become
// visible at once: the run does not return to an event loop in between.
// Every operation does nothing by default.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Progress. A converting phase also opens the frame counter at 0 of 0. A
  // total of -1: the frames are not known in advance.
  virtual void ShowPhase(RunPhase) {}
  virtual void ShowTypeName(std::string_view) {}
  virtual void ShowTotal(int64_t) {}
  virtual void ShowFrameCounter(int64_t) {}

  // Asked before every frame: true ends the run there, its files finished
  // as when the source ends.
  virtual bool StopRequested() { return false; }
  // FRM to AVI: asked for every planned output before anything is opened
  // for writing; false stops the run (the observer says why).
  virtual bool ApproveOutput(const std::string& /*path*/) { return true; }
  // Asked once before anything is written, with the first output and the
  // bytes of all outputs together, at most; false stops the run.
  virtual bool ApproveSize(const std::string& /*path*/, uint64_t /*bytes*/) { return true; }

  virtual void Warned(const RunWarning&) {}
  // A failure the run goes on after, when the run meets it; the failure
  // that stops the run once the run has released everything it held.
  virtual void Failed(const RunFailure&) {}
};
