#pragma once

#include <cstdint>
#include <optional>

#include "convert/run_jobs.h"

// The frames, empty ones for filled gaps included, that a finished
// conversion of `job` writes into its AVI files together: the records kept
// with data that the range takes and, for a lossless job, that have a
// lossless form. None when the capture cannot be read.
std::optional<uint64_t> CountFrmToAviFrames(const FrmToAviJob& job);
