/*
 * Holds one reason text per thread, which the setter replaces.
 */
#include "platform/avi/avi_failure_reason.h"

namespace {

thread_local std::string lastReason;

}  // namespace

const std::string& AviLastFailureReason() { return lastReason; }

void SetAviFailureReason(std::string reason) { lastReason = std::move(reason); }
