#include "tests/support/file_size_limit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/message/message_box.h"

namespace torvex_test {

void ConvertWithFileSizeLimit(rlim_t limit, const std::function<bool()>& convert) {
  // A write past the limit then fails with EFBIG instead of ending the child.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit size{limit, limit};
  setrlimit(RLIMIT_FSIZE, &size);
  SetMessageBoxHandler([](const std::string& text, unsigned) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return IDOK;
  });
  std::exit(convert() ? 0 : 1);
}

}  // namespace torvex_test
