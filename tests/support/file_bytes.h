#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvex_test {

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// Replaces the file with `bytes`; a test failure when that fails.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace torvex_test
