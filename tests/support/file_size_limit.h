#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace torvex_test {

// For the statement of EXPECT_EXIT: runs `convert` in the death test's child
// with its files held to `limit` bytes, so that a write past it fails as on
// a full disk. `convert` gives whether it finished and the messages it
// showed; each is printed as "message: TEXT" on standard error, and the
// child exits with 0 when it finished, else 1.
[[noreturn]] void ConvertWithFileSizeLimit(
    rlim_t limit, const std::function<std::pair<bool, std::vector<std::string>>()>& convert);

}  // namespace torvex_test
