#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "convert/run_observer.h"

// One line of progress: a bar, frames done / total, frames per second and
// the time left; rate and time left once a second of work has been timed.
std::string FormatProgress(uint64_t done, uint64_t total, std::optional<double> seconds);

// The line of a run whose total is not known: frames done, and frames per
// second once a second of work has been timed.
std::string FormatOpenProgress(uint64_t done, std::optional<double> seconds);

// The line of a batch: a bar of the files done of all, their frames, the
// frames per second and the time left judged by the files, once a second
// has passed. `part` is the files running, each by the part of its frames
// done (0 to 1 a file): the bar and the time left move with them.
std::string FormatBatchProgress(uint64_t filesDone, double part, uint64_t files, uint64_t frames,
                                double seconds);

// A run's status shown as a progress line on a terminal: the frame counter
// against the total, or alone for a total of -1 (not known in advance);
// phases and type names are not shown.
class ProgressDisplay : public RunObserver {
 public:
  explicit ProgressDisplay(std::FILE* terminal) : terminal_(terminal) {}
  void ShowPhase(RunPhase phase) override;
  void ShowTypeName(std::string_view) override {}
  void ShowTotal(int64_t frames) override;
  void ShowFrameCounter(int64_t frame) override;
  // A batch's line in place of a run's.
  void ShowBatch(uint64_t filesDone, double part, uint64_t files, uint64_t frames,
                 double seconds);
  // Removes the line, so that a message or the next prompt starts clean.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  void Update();
  void Draw();
  void Write(const std::string& line);

  std::FILE* terminal_;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
  bool open_ = false;  // the total is not known
  std::optional<Clock::time_point> started_;
  Clock::time_point lastDrawn_{};
  bool shown_ = false;
};
