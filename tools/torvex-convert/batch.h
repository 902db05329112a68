#pragma once

#include <functional>
#include <vector>

#include "tools/torvex-convert/conversion_plan.h"

// Runs every conversion in a child process of its own, up to `jobs` at once;
// one failure does not stop the others. A failed file gets a line on
// standard error. Gives the exit status: 0 when every file converted, else 1.
int RunBatch(const std::vector<Conversion>& conversions, unsigned jobs,
             const std::function<int(const Conversion&)>& run);
