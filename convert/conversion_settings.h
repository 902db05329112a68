#pragma once

#include <cstdint>
#include <string>

#include "convert/file_kind.h"

// The settings of one conversion, held by the dialog and read by the runs.
struct ConversionSettings {
  int32_t pictureSelection = 0;  // list position 0..6, -1 without a selection
  uint32_t frameRateMilli = 30000;
  FileKind destinationKind = kFileKindUnknown;
  FileKind sourceKind = kFileKindUnknown;
  int32_t flipVertical = 1;  // tested against 0
  std::string destinationPath;
  std::string sourcePath;
};
