#pragma once

#include <cstdint>
#include <string>

#include "convert/file_kind.h"
#include "convert/run_jobs.h"

// The settings of one conversion, held by the dialog.
struct ConversionSettings {
  int32_t pictureSelection = 0;  // list position 0..6, -1 without a selection
  uint32_t frameRateMilli = 30000;
  FileKind destinationKind = kFileKindUnknown;
  FileKind sourceKind = kFileKindUnknown;
  int32_t flipVertical = 1;  // tested against 0
  std::string destinationPath;
  std::string sourcePath;
};

// The runs' jobs for the settings: a list position without a picture type
// (-1 included) is no type, the frame rate is frameRateMilli over 1000, and
// an existing destination is replaced.
FrmToAviJob FrmToAviJobOf(const ConversionSettings& settings);
AviToFrmJob AviToFrmJobOf(const ConversionSettings& settings);
