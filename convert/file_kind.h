#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

using FileKind = int32_t;
inline constexpr FileKind kFileKindUnknown = -1;
inline constexpr FileKind kFileKindAvi = 0;
inline constexpr FileKind kFileKindFrm = 1;

// Kind of a path from the text of its file name alone (the part after the
// last '/'), ignoring case: a last extension ".frm" or ".avi" is that kind
// (cap.frm.avi is AVI); a name with neither is FRM when ".frm" is anywhere
// in it, else AVI when ".avi" is, else unknown. Folders above the file never
// count.
FileKind FileKindOfPath(std::string_view path);

// Position in `name` of the last occurrence of `marker` ignoring ASCII case,
// npos when there is none.
std::size_t FindLastIgnoringCase(std::string_view name, std::string_view marker);
