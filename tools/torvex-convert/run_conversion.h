#pragma once

#include <cstdint>
#include <functional>

#include "tools/torvex-convert/conversion_plan.h"

// Told a run's frame counter against its total, as a progress line is.
using FrameProgress = std::function<void(uint64_t done, uint64_t total)>;

struct RunConsole {
  bool force = false;      // existing destinations may be replaced
  bool noClobber = false;  // a destination holding the source's frames is kept
  bool progress = false;   // a progress line on standard error
  bool quiet = false;      // no result lines
  bool json = false;       // a JSON object for the conversion in place of its result lines
  unsigned workers = 0;    // threads of each of a run's pools; 0: the run's own count
  // A batch's child: its frames for the batch's line, a few times a second.
  FrameProgress frameProgress;
};

// How one conversion ended, for a batch's summary.
struct ConversionReport {
  enum class End : char { kConverted = 'c', kFailed = 'f', kSkipped = 's', kStopped = 'i' };
  End end = End::kFailed;
  uint64_t frames = 0;  // written, or held by the outputs kept
  uint64_t bytes = 0;   // of the outputs written
  bool convertedAgain = false;  // an output cut short was replaced
};

// Runs one conversion in this process. Failures and warnings go to standard
// error, one line each, "torvex-convert: FILE: MESSAGE[: CAUSE]", in the
// user's language; a result line for each file written, "FILE: N frames"
// (" (interrupted)" behind it when a signal cut the file short, " (skipped)"
// for an output kept by -n), the same in every language, to standard
// output (to standard error when the AVI goes there), or with json one
// object for the conversion. Without force an existing destination is
// refused, and the destination is created in the same step as that check;
// with noClobber an existing one is kept when it holds as many frames as
// the source gives and converted again otherwise. A destination whose file
// system lacks the room the conversion needs is refused before anything is
// written. Stops after the frame in hand at SIGINT or SIGTERM (see
// interruption.h). Gives the exit status: 0 converted or kept, 1 failed, 2
// for an AVI meant for standard output on a terminal, 128 + the signal's
// number when stopped.
int RunConversion(const Conversion& conversion, const RunConsole& console,
                  ConversionReport& report);
