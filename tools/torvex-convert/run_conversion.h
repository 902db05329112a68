#pragma once

#include "tools/torvex-convert/conversion_plan.h"

struct RunConsole {
  bool force = false;     // existing destinations may be replaced
  bool progress = false;  // a progress line on standard error
  bool quiet = false;     // no result lines
  unsigned workers = 0;   // threads of each of a run's pools; 0: the run's own count
};

// Runs one conversion in this process: its messages, each with a detail
// line naming the file and the cause, and its warnings go to standard
// error, a line for each file written to standard output (to standard error
// when the AVI goes there). Without force an existing destination is
// refused, and the destination is created in the same step as that check;
// a destination whose file system lacks the room the conversion needs is
// refused before anything is written. Stops after the frame in hand at
// SIGINT or SIGTERM (see interruption.h). Gives the exit status: 0
// converted, 1 failed, 2 for an AVI meant for standard output on a
// terminal, 128 + the signal's number when stopped.
int RunConversion(const Conversion& conversion, const RunConsole& console);
