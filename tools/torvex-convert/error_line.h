#pragma once

#include <string_view>

inline constexpr char kConvertProgram[] = "torvex-convert";

// "PROGRAM: TEXT" on standard error in one write, so that the lines of
// conversions running at once never mix within a line; on a terminal the
// line erases a progress line before it.
void ErrorLine(std::string_view program, std::string_view text);
