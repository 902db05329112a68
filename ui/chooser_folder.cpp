/*
 * Tries the two paths in order and falls back to the working folder. Filesystem errors are taken
 * as error codes, and a path that fails gives an empty folder, which moves the search on.
 */
#include "ui/chooser_folder.h"

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path ExistingFolderOf(const std::string& path) {
  if (path.empty()) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  if (std::filesystem::is_directory(absolute, error)) return absolute;
  // A file not yet created still gives its folder, but only one level up is tried.
  const std::filesystem::path folder = absolute.parent_path();
  return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

}  // namespace

std::string ChooserStartFolder(const std::string& ownPath, const std::string& otherPath) {
  for (const std::string& path : {ownPath, otherPath}) {
    const std::filesystem::path folder = ExistingFolderOf(path);
    if (!folder.empty()) return folder.string();
  }
  std::error_code error;
  return std::filesystem::current_path(error).string();
}
