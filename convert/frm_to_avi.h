#pragma once

#include "convert/run_jobs.h"
#include "convert/run_observer.h"
#include "convert/run_result.h"

// Converts the FRM file job.source into one or more AVI files. The observer
// hears the progress, the warnings and the failures as they happen; the
// result says what was written and what failed, file exceptions and failed
// allocations included.
RunResult ConvertFrmToAvi(const FrmToAviJob& job, RunObserver& observer);
