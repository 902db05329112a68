#pragma once

// Test seam: makes chosen file operations fail as a broken disk would,
// without touching the code that calls them.

enum class FileOperation {
  kFlush,
  kClose,
};

// The call of `operation` with this 0-based index, counted from now, fails
// with the system error `error` (an errno value).
void InjectFileFault(FileOperation operation, int callIndex, int error);
void ClearFileFaults();
