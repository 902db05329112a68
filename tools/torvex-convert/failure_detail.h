#pragma once

#include <string>
#include <string_view>

#include "convert/run_hooks.h"
#include "tools/torvex-convert/conversion_plan.h"

// The file and the cause behind one of a run's messages, as "PATH: CAUSE",
// from the system's reason (probed again where the run keeps none), the AVI
// services' last failure reason and the FRM file's headers; empty for a
// message that needs none.
std::string FailureDetail(std::string_view message, const Conversion& conversion,
                          const RunReport& report);
