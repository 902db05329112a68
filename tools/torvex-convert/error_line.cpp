#include "tools/torvex-convert/error_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>

void ErrorLine(std::string_view program, std::string_view text) {
  // On a terminal the line first erases a progress line it would follow.
  const std::string erase = ::isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "";
  const std::string line = erase + std::string(program) + ": " + std::string(text) + "\n";
  for (std::size_t written = 0; written < line.size();) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}
