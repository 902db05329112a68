#pragma once

#include <functional>

namespace torvex_test {

struct ChildRun {
  int exitCode = -1;  // -1 when the child did not exit normally
  // Peak resident memory of the child (getrusage) above its resident memory
  // when it started, in bytes.
  long long peakGrowth = 0;
};

// Runs `work` in a child process (fork) and returns its exit code, the
// value `work` returns, and the peak of its resident memory (getrusage).
ChildRun RunInChild(const std::function<int()>& work);

}  // namespace torvex_test
