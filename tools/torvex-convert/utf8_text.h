#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence of more than one byte at the
// start of `text`, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text);
// Whether all of `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);
