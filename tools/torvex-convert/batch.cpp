#include "convert/run_texts.h"
#include "tools/torvex-convert/batch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include "tools/torvex-convert/interruption.h"
#include "tools/torvex-convert/shown_name.h"

namespace {

void ReportFailure(const Conversion& conversion) {
  std::fprintf(stderr, "torvex-convert: %s\n",
               Format(Shown(RunText::kNotConverted), {ShownName(conversion.source)}).c_str());
  std::fflush(stderr);
}

}  // namespace

int RunBatch(const std::vector<Conversion>& conversions, unsigned jobs,
             const std::function<int(const Conversion&)>& run) {
  // Waiting returns at a signal, so that it reaches every running child.
  CatchInterruptions(false);
  std::map<pid_t, const Conversion*> running;
  bool allConverted = true;
  bool forwarded = false;
  const auto waitForOne = [&] {
    int status = 0;
    pid_t child = -1;
    while ((child = ::waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
      if (InterruptingSignal() == 0 || forwarded) continue;
      for (const auto& [pid, conversion] : running) ::kill(pid, InterruptingSignal());
      forwarded = true;
    }
    const auto found = running.find(child);
    if (found == running.end()) return;
    const bool interrupted = WIFEXITED(status) && InterruptingSignal() != 0 &&
                             WEXITSTATUS(status) == InterruptedExitStatus(InterruptingSignal());
    if (!interrupted && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
      allConverted = false;
      ReportFailure(*found->second);
    }
    running.erase(found);
  };
  for (const Conversion& conversion : conversions) {
    while (running.size() >= jobs) waitForOne();
    if (InterruptingSignal() != 0) break;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
      CatchInterruptions(true);
      const int status = run(conversion);
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(status);
    }
    if (child < 0) {
      std::fprintf(stderr, "torvex-convert: %s: %s\n",
                   ShownName(conversion.source).c_str(), std::strerror(errno));
      allConverted = false;
      continue;
    }
    running.emplace(child, &conversion);
  }
  while (!running.empty()) waitForOne();
  if (InterruptingSignal() != 0) return InterruptedExitStatus(InterruptingSignal());
  return allConverted ? 0 : 1;
}
