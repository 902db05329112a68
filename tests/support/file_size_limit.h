#pragma once

#include <sys/resource.h>

#include <functional>

namespace torvex_test {

// For the statement of EXPECT_EXIT: runs `convert` in the death test's child
// with its files held to `limit` bytes, so that a write past it fails as on
// a full disk; each message shown is printed as "message: TEXT" on standard
// error, and the child exits with 0 when `convert` gives true, else 1.
[[noreturn]] void ConvertWithFileSizeLimit(rlim_t limit, const std::function<bool()>& convert);

}  // namespace torvex_test
