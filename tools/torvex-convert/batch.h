#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "tools/torvex-convert/conversion_plan.h"
#include "tools/torvex-convert/run_conversion.h"

struct BatchConsole {
  bool progress = false;  // one line for the whole batch on `terminal`
  bool summary = true;    // the summary line at the end
  std::FILE* terminal = stderr;
};

// Runs one conversion of a batch in its child process, telling the frame
// counter to `progress`.
using BatchRun =
    std::function<int(const Conversion&, ConversionReport&, const FrameProgress& progress)>;

// Runs every conversion in a child process of its own, up to `jobs` at once;
// one failure does not stop the others. Each child tells its report through
// a pipe, its frame counter as it goes and its report at the end; on a
// terminal one progress line follows the whole batch, moving with the
// frames of the files running (files done of all, frames, rate, time
// left), and a summary line ends it:
// converted, failed, skipped, frames, bytes, time, and the outputs converted
// again for being cut short. A child that dies of a signal gets a line
// naming its source. SIGINT and SIGTERM reach every running conversion and
// no further one starts. Gives the exit status: 0 when every file converted
// or was kept, 1 when any failed, 128 + the signal's number when one
// stopped the batch.
int RunBatch(const std::vector<Conversion>& conversions, unsigned jobs, const BatchConsole& console,
             const BatchRun& run);
