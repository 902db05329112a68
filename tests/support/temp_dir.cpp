/*
 * Makes a folder whose name joins the process id, a counter and the running test, clears anything
 * already under that name, and deletes it on destruction.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace torvex_test {

TempDir::TempDir() {
  // Counted as well, so two folders of one test stay apart.
  static int made = 0;
  std::string name = "torvex-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
  if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("-") + test->test_suite_name() + "." + test->name();
  }
  // Parameterized tests have slashes in their names, which would otherwise make nested folders.
  std::replace(name.begin(), name.end(), '/', '_');
  path_ = fs::temp_directory_path() / name;
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // With the error code a failed removal does not throw from the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace torvex_test
