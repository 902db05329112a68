#pragma once

#include <string>
#include <string_view>

// `text` as a JSON string, quotes included; bytes of UTF-8 pass unchanged.
std::string JsonString(std::string_view text);
// A finite number in its shortest exact form.
std::string JsonNumber(double value);
