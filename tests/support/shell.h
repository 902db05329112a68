#pragma once

#include <string>

namespace torvex_test {

// `text` as one shell word.
std::string Quote(const std::string& text);
// Whether `program` can be run from PATH.
bool HaveProgram(const std::string& program);
// Runs a shell command, giving its standard output; its wait status in
// `status`, -1 when it could not be started.
std::string RunCommand(const std::string& command, int* status = nullptr);

}  // namespace torvex_test
