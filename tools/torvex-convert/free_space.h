#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Why the file system of `path` cannot take `bytes` more (statvfs: the
// blocks free to an unprivileged user, and those of the file at `path`,
// which the conversion replaces); none when it can, or when the system
// cannot tell.
std::optional<std::string> LackOfSpace(const std::string& path, uint64_t bytes);
