#pragma once

#include <string>

// Whether both paths name one existing file (hard or symbolic links, other
// spellings of the path).
bool IsSameFile(const std::string& a, const std::string& b);
