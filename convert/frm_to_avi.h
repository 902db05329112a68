#pragma once

#include "convert/conversion_settings.h"
#include "convert/status_display.h"

// Converts the FRM file sourcePath into one or more AVI files. Reports
// progress to `status` and failures through AfxMessageBox; returns whether
// it finished without a failure. CFileException and CMemoryException pass
// to the caller.
bool ConvertFrmToAvi(const ConversionSettings& settings, StatusDisplay& status);
