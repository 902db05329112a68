#pragma once

// Test seam: makes chosen AVI operations fail as a broken disk or file
// would, without touching the code that calls them.

enum class AviOperation {
  kFileOpen,
  kFileInfo,
  kGetStream,
  kStreamInfo,
  kCreateStream,
  kSetFormat,
  kStreamWrite,
  kGetFrameOpen,
  kGetFrame,
  kGetFrameClose,
};

// The call of `operation` with this 0-based index, counted from now, fails.
void InjectAviFault(AviOperation operation, int callIndex);
void ClearAviFaults();
