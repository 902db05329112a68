/*
 * Builds the failure record of a refused write, with a fixed text for error 0.
 */
#include "platform/avi/avi_failure.h"

#include <cstring>

AviFailure WriteFailure(int error) {
  if (error == 0) return {"the system refused the write", 0};
  return {std::strerror(error), error};
}
