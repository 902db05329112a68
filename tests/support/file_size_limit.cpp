#include "tests/support/file_size_limit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>


namespace torvex_test {

void ConvertWithFileSizeLimit(
    rlim_t limit, const std::function<std::pair<bool, std::vector<std::string>>()>& convert) {
  // A write past the limit then fails with EFBIG instead of ending the child.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit size{limit, limit};
  setrlimit(RLIMIT_FSIZE, &size);
  const auto [finished, messages] = convert();
  for (const std::string& text : messages) std::fprintf(stderr, "message: %s\n", text.c_str());
  std::exit(finished ? 0 : 1);
}

}  // namespace torvex_test
