/*
 * Quotes words for a shell and runs command lines through popen, collecting standard output until
 * it ends and handing back the raw wait status; looking up a program is one such run.
 */
#include "tests/support/shell.h"

#include <cstdio>

namespace torvex_test {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped apostrophe and opens them again: it's becomes
      // 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool HaveProgram(const std::string& program) {
  int status = 0;
  RunCommand("command -v " + program + " >/dev/null 2>&1", &status);
  return status == 0;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int result = ::pclose(pipe);
  if (status) *status = result;
  return output;
}

}  // namespace torvex_test
