#pragma once

#include <string>

// Why an AVI operation failed, kept by the object that failed (the file,
// the stream, the frame decoder, the writer) until its next failure: the
// reason of the layer that found it and, when the system refused, its
// error number.
struct AviFailure {
  std::string reason;
  int systemError = 0;
};

// The failure of a write the system refused with `error` (0 when it gave
// none).
AviFailure WriteFailure(int error);
