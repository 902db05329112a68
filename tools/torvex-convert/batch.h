#pragma once

#include <functional>
#include <vector>

#include "tools/torvex-convert/conversion_plan.h"

// Runs every conversion in a child process of its own, up to `jobs` at once;
// one failure does not stop the others. A failed file gets a line on
// standard error. SIGINT and SIGTERM reach every running conversion and no
// further one starts. Gives the exit status: 0 when every file converted,
// 1 when any failed, 128 + the signal's number when one stopped the batch.
int RunBatch(const std::vector<Conversion>& conversions, unsigned jobs,
             const std::function<int(const Conversion&)>& run);
