#pragma once

#include <cstddef>

struct AviWalk {
  bool opened = false;
  std::size_t frames = 0;  // delivered
  // Failed opens, frame decoder opens and frame fetches that left no reason.
  std::size_t failuresWithoutReason = 0;
};

// Opens an AVI file and goes through every reading operation on every
// stream and frame, as far as each one succeeds. Shared by the
// malformed-input tests and the fuzz target.
AviWalk WalkAviFile(const char* path);
