/*
 * Keeps one process-wide plan of failing file calls, which CFile's Flush and Close consult through
 * FileCallFailure.
 */
#include "platform/file/fault_plan.h"
#include "platform/file/file_fault_check.h"

namespace {

// The array is sized by kClose, so it must stay the last operation.
FaultPlan<FileOperation, FileOperation::kClose, int> plannedFaults;

}  // namespace

void InjectFileFault(FileOperation operation, int callIndex, int error) {
  plannedFaults.Plan(operation, callIndex, error);
}

void ClearFileFaults() { plannedFaults.Clear(); }

int FileCallFailure(FileOperation operation) { return plannedFaults.Check(operation); }
