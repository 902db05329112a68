#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/conversion_settings.h"
#include "convert/run_hooks.h"
#include "convert/status_display.h"

// Converts the video stream of the AVI file sourcePath into an FRM file.
// Same reporting as ConvertFrmToAvi.
bool ConvertAviToFrm(const ConversionSettings& settings, StatusDisplay& status,
                     const RunHooks& hooks = {});

// Why a stream of `length` positions from `start` cannot become FRM records:
// their frame numbers are the positions themselves, and the last passes
// what the signed 32-bit field holds. None when every position fits.
std::optional<std::string> FrameNumberProblem(int64_t start, int64_t length);
