#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torvex_test {

// A fresh folder in the system's temporary folder, named after the running
// test, removed with everything in it when it goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Root() const { return path_; }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // Names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
};

}  // namespace torvex_test
