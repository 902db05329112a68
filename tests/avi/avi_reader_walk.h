#pragma once

#include <cstddef>

// Opens an AVI file and goes through every reading operation on every
// stream and frame, as far as each one succeeds; the number of frames
// delivered. Shared by the malformed-input tests and the fuzz target.
std::size_t WalkAviFile(const char* path);
