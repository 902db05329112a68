#pragma once

#include <string>
#include <string_view>

// `text` as a JSON string, quotes included; UTF-8 passes unchanged, and each
// byte that is not part of a well-formed sequence (a file name need not be
// UTF-8) becomes U+FFFD, so the document stays UTF-8.
std::string JsonString(std::string_view text);
// A finite number in its shortest exact form.
std::string JsonNumber(double value);
// `bytes` in base64 (RFC 4648, with padding), for bytes that a JSON string
// cannot carry as they are.
std::string Base64(std::string_view bytes);
