#include "tools/torvex-convert/batch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

void ReportFailure(const Conversion& conversion) {
  std::fprintf(stderr, "torvex-convert: %s: 変換できませんでした\n",
               conversion.settings.sourcePath.c_str());
  std::fflush(stderr);
}

}  // namespace

int RunBatch(const std::vector<Conversion>& conversions, unsigned jobs,
             const std::function<int(const Conversion&)>& run) {
  std::map<pid_t, const Conversion*> running;
  bool allConverted = true;
  const auto waitForOne = [&] {
    int status = 0;
    pid_t child = -1;
    do {
      child = ::waitpid(-1, &status, 0);
    } while (child < 0 && errno == EINTR);
    const auto found = running.find(child);
    if (found == running.end()) return;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      allConverted = false;
      ReportFailure(*found->second);
    }
    running.erase(found);
  };
  for (const Conversion& conversion : conversions) {
    while (running.size() >= jobs) waitForOne();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
      const int status = run(conversion);
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(status);
    }
    if (child < 0) {
      std::fprintf(stderr, "torvex-convert: %s: %s\n", conversion.settings.sourcePath.c_str(),
                   std::strerror(errno));
      allConverted = false;
      continue;
    }
    running.emplace(child, &conversion);
  }
  while (!running.empty()) waitForOne();
  return allConverted ? 0 : 1;
}
