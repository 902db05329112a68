/*
 * Measures how far a piece of work raises memory use by running it in a forked child. The child
 * sends its starting resident size through a pipe, and the parent subtracts that from the peak
 * reported when it reaps the child.
 */
#include "tests/support/child_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace torvex_test {

namespace {

// This process's resident memory in kB.
long long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

}  // namespace

ChildRun RunInChild(const std::function<int()>& work) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const long long startKb = ResidentKb();
    const bool told = write(ends[1], &startKb, sizeof startKb) == sizeof startKb;
    close(ends[1]);
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    _exit(told ? work() : -1);
  }
  // With the parent's write end closed, the read below sees end of file if the child dies before
  // reporting.
  close(ends[1]);
  long long startKb = 0;
  const bool heard = child > 0 && read(ends[0], &startKb, sizeof startKb) == sizeof startKb;
  close(ends[0]);
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !heard) return run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  // Linux gives ru_maxrss in kB, the unit of VmRSS.
  run.peakGrowth = (usage.ru_maxrss - startKb) * 1024;
  return run;
}

}  // namespace torvex_test
