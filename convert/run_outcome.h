#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "convert/run_failure.h"
#include "convert/run_observer.h"
#include "convert/run_result.h"

// How a step of a run ended. A run that stops keeps its failure back until
// it has released everything it held; FinishRun then hands it on.
struct RunOutcome {
  bool finished = true;
  std::optional<RunFailure> failure;
};

// The run stops here with `failure`.
inline RunOutcome StopRun(RunFailure failure) { return {false, std::move(failure)}; }
// The run stops without a failure: the observer that refused said why.
inline RunOutcome StopRunQuietly() { return {false, std::nullopt}; }

// The one failure a run reports while it holds its files and goes on: the
// observer hears it at once.
void ReportAndGoOn(RunFailure failure, RunResult& result, RunObserver& observer);

// The system's reason for `error`, as the runs give it: the lock of another
// conversion and the refusal of a file that is not a regular one in words
// of their own, any other error as strerror gives it.
std::string SystemErrorText(int error);

// Calls `run` with `result`, and once everything it held is released,
// hands the failure it stopped with to `result` and `observer`. A file
// exception or a failed allocation that leaves `run` becomes the
// framework's report.
RunResult FinishRun(RunObserver& observer, const std::function<RunOutcome(RunResult&)>& run);
