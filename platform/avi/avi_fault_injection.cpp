#include <array>
#include <cstddef>

#include "platform/avi/avi_fault_check.h"

namespace {

struct PlannedFault {
  bool armed = false;
  int failingCall = 0;
  int callsSeen = 0;
};

constexpr std::size_t kOperationCount = static_cast<std::size_t>(AviOperation::kGetFrameClose) + 1;
std::array<PlannedFault, kOperationCount> plannedFaults;

}  // namespace

void InjectAviFault(AviOperation operation, int callIndex) {
  plannedFaults[static_cast<std::size_t>(operation)] = {true, callIndex, 0};
}

void ClearAviFaults() { plannedFaults = {}; }

bool AviCallMustFail(AviOperation operation) {
  PlannedFault& fault = plannedFaults[static_cast<std::size_t>(operation)];
  if (!fault.armed) return false;
  if (fault.callsSeen++ != fault.failingCall) return false;
  fault.armed = false;
  return true;
}
