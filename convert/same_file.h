#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

// The file a path names, after following links: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// None when the path names no file that can be looked at.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// Whether both paths name one existing file (hard or symbolic links, other
// spellings of the path).
bool IsSameFile(const std::string& a, const std::string& b);
