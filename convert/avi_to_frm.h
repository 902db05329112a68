#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/run_jobs.h"
#include "convert/run_observer.h"
#include "convert/run_result.h"

// Converts the video stream of the AVI file job.source into an FRM file.
// Same reporting as ConvertFrmToAvi.
RunResult ConvertAviToFrm(const AviToFrmJob& job, RunObserver& observer);

// Why a stream of `length` positions from `start` cannot become FRM records:
// their frame numbers are the positions themselves, and the last passes
// what the signed 32-bit field holds. None when every position fits.
std::optional<std::string> FrameNumberProblem(int64_t start, int64_t length);
