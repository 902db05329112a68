#pragma once

// The reason of the last failure of this thread's AVI operations that read
// or create files (AVIFileOpenA, AVIStreamGetFrameOpen, AVIStreamGetFrame),
// for a detail line beside the run's message. Each failure of those calls
// replaces it; success leaves it as it was.

#include <string>

const std::string& AviLastFailureReason();

// Kept by the operations when they fail.
void SetAviFailureReason(std::string reason);
