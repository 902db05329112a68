/*
 * Moves whole files between disk and byte vectors in binary mode, so tests can compare exact
 * contents.
 */
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace torvex_test {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed assertion returns from this helper alone; the calling test carries on unless it
  // checks for fatal failures.
  ASSERT_TRUE(out.good()) << path;
}

}  // namespace torvex_test
