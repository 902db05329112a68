#pragma once

#include <string>

namespace torvex_test {

// strerror's text for `error` in `locale` (all categories), as a program
// whose messages follow that locale gives it: the C library's translation,
// or its English where it has none.
std::string SystemReason(int error, const std::string& locale);

}  // namespace torvex_test
