#pragma once

// The failing statuses of the AVI operations. Callers only test against 0;
// distinct values help when a test or a debugger looks at one, and the
// failure kept by the object that failed (avi_file_services.h) says more.

#include "platform/avi/avi_file_services.h"

inline constexpr AviStatus kAviErrorBadParameter = -1;
inline constexpr AviStatus kAviErrorFileOpen = -2;
inline constexpr AviStatus kAviErrorFileWrite = -3;
inline constexpr AviStatus kAviErrorNoData = -4;
inline constexpr AviStatus kAviErrorUnsupported = -5;
inline constexpr AviStatus kAviErrorInjected = -6;
inline constexpr AviStatus kAviErrorBadFormat = -7;
inline constexpr AviStatus kAviErrorStopped = -8;
