#pragma once

#include "platform/avi/avi_fault_injection.h"

// Counts one call of `operation`; true when a fault injected for this call
// says it must fail.
bool AviCallMustFail(AviOperation operation);
