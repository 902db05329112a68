/*
 * Resolves both paths with stat and compares device and inode; two paths that both fail to resolve
 * do not count as the same file.
 */
#include "convert/same_file.h"

#include <sys/stat.h>

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool IsSameFile(const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = IdentityOfFile(a);
  return first && first == IdentityOfFile(b);
}
