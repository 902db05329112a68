#pragma once

#include <new>
#include <optional>
#include <string_view>

#include "convert/run_messages.h"
#include "platform/file/exceptions.h"

// How a run ended. A run that stops keeps its message back until it has
// released everything it held; the message is then shown by FinishRun.
struct RunOutcome {
  bool finished = true;
  std::optional<std::string_view> deferredMessage;
};

// The run stops here; `message` is shown once everything is released.
inline RunOutcome StopRun(std::string_view message) { return {false, message}; }
// The run stops without a message of its own: the one who refused said why.
inline RunOutcome StopRunQuietly() { return {false, std::nullopt}; }

// The one failure a run reports while it holds its files and goes on: the
// message is shown at once, before anything is released.
inline void ReportAndGoOn(std::string_view message) { ShowRunMessage(message); }

// Calls `run`, shows the message it stopped with, and returns whether it
// finished. A failed allocation leaves as the framework's CMemoryException.
template <typename Run>
bool FinishRun(Run&& run) {
  RunOutcome outcome;
  try {
    outcome = run();
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  if (outcome.deferredMessage) ShowRunMessage(*outcome.deferredMessage);
  return outcome.finished;
}
