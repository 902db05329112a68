/*
 * Weighs the bytes an output needs against what its file system can still hold, and words the
 * shortfall with both figures.
 */
#include "tools/torvex-convert/free_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "convert/run_texts.h"

std::optional<std::string> LackOfSpace(const std::string& path, uint64_t bytes) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  struct statvfs space {};
  // A bare name such as out.avi has an empty parent path, so the current folder is asked.
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &space) != 0) return std::nullopt;
  uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // st_blocks counts units of 512 bytes whatever the file system's own block size: 8 blocks give
    // back 4096 bytes.
    free += static_cast<uint64_t>(existing.st_blocks) * 512;
  }
  if (bytes <= free) return std::nullopt;
  return Format(Shown(RunText::kLackOfSpace), {std::to_string(bytes), std::to_string(free)});
}
