#include <array>
#include <cstddef>

#include "platform/file/file_fault_check.h"

namespace {

struct PlannedFault {
  bool armed = false;
  int failingCall = 0;
  int callsSeen = 0;
  int error = 0;
};

constexpr std::size_t kOperationCount = static_cast<std::size_t>(FileOperation::kClose) + 1;
std::array<PlannedFault, kOperationCount> plannedFaults;

}  // namespace

void InjectFileFault(FileOperation operation, int callIndex, int error) {
  plannedFaults[static_cast<std::size_t>(operation)] = {true, callIndex, 0, error};
}

void ClearFileFaults() { plannedFaults = {}; }

int FileCallFailure(FileOperation operation) {
  PlannedFault& fault = plannedFaults[static_cast<std::size_t>(operation)];
  if (!fault.armed) return 0;
  if (fault.callsSeen++ != fault.failingCall) return 0;
  fault.armed = false;
  return fault.error;
}
