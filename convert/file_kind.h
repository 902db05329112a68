#pragma once

#include <cstdint>
#include <string_view>

using FileKind = int32_t;
inline constexpr FileKind kFileKindUnknown = -1;
inline constexpr FileKind kFileKindAvi = 0;
inline constexpr FileKind kFileKindFrm = 1;

// Kind of a path from its text alone: ".frm" anywhere (case-sensitive) is
// FRM, else ".avi" anywhere is AVI, else unknown.
FileKind FileKindOfPath(std::string_view path);
