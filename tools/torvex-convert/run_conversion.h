#pragma once

#include "tools/torvex-convert/conversion_plan.h"

struct RunConsole {
  bool force = false;     // existing destinations may be replaced
  bool progress = false;  // a progress line on standard error
  bool quiet = false;     // no result lines
};

// Runs one conversion in this process; its messages go to standard error.
// Gives the exit status: 0 converted, 1 failed.
int RunConversion(const Conversion& conversion, const RunConsole& console);
