#pragma once

#include "platform/file/file_fault_injection.h"

// Counts one call of `operation`; the system error it must fail with, 0 when
// it must not.
int FileCallFailure(FileOperation operation);
