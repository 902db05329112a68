/*
 * Keeps one plan of AVI faults, shared by the whole process, which InjectAviFault fills,
 * AviCallMustFail consults and ClearAviFaults empties.
 */
#include "platform/avi/avi_fault_check.h"
#include "platform/file/fault_plan.h"

namespace {

FaultPlan<AviOperation, AviOperation::kGetFrameClose, bool> plannedFaults;

}  // namespace

void InjectAviFault(AviOperation operation, int callIndex) {
  plannedFaults.Plan(operation, callIndex, true);
}

void ClearAviFaults() { plannedFaults.Clear(); }

bool AviCallMustFail(AviOperation operation) { return plannedFaults.Check(operation); }
