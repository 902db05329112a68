#pragma once

#include <functional>

namespace torvex_test {

inline constexpr long long kMiB = 1 << 20;

// Whether a child's peak resident memory measures the run's own: not under
// the sanitizers, whose shadow memory and quarantine it would count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMeasuresMemory = false;
#else
inline constexpr bool kMeasuresMemory = true;
#endif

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
