#pragma once

#include "convert/conversion_settings.h"
#include "convert/run_hooks.h"
#include "convert/status_display.h"

// Converts the video stream of the AVI file sourcePath into an FRM file.
// Same reporting as ConvertFrmToAvi.
bool ConvertAviToFrm(const ConversionSettings& settings, StatusDisplay& status,
                     const RunHooks& hooks = {});
