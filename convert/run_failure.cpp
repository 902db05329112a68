#include "convert/run_failure.h"

#include "platform/file/exceptions.h"

std::string RunFailureText(const RunFailure& failure) {
  if (failure.what == RunMessage::kFileReport) {
    return CFileException(failure.fileCause, failure.file).GetErrorMessage();
  }
  if (failure.what == RunMessage::kMemoryReport) return CMemoryException().GetErrorMessage();
  return std::string(Shown(failure.what));
}
