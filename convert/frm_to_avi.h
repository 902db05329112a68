#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "convert/avi_split_plan.h"
#include "convert/conversion_settings.h"
#include "convert/run_hooks.h"
#include "convert/status_display.h"

struct FrmToAviOptions {
  // Size limit of one output file; tests lower it to split small captures.
  uint64_t fileByteLimit = kAviFileByteLimit;
  // Asked for every planned output file before anything is opened for
  // writing; false stops the run (the callee reports why). None approves all.
  std::function<bool(const std::string& outputPath)> approveOutput;
};

// Converts the FRM file sourcePath into one or more AVI files. Reports
// progress to `status` and failures through AfxMessageBox; returns whether
// it finished without a failure. CFileException and CMemoryException pass
// to the caller.
bool ConvertFrmToAvi(const ConversionSettings& settings, StatusDisplay& status,
                     const FrmToAviOptions& options = {}, const RunHooks& hooks = {});
