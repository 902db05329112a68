#pragma once

#include <cstdint>
#include <optional>

#include "frame/picture_type.h"

// What the command line asks of a run beyond the dialog's settings.
struct RunHooks {
  // FRM to AVI: every record decoded as this type, in place of
  // pictureSelection's.
  std::optional<PictureType> pictureType;
  // FRM to AVI: the stream's dwScale; dwRate is frameRateMilli.
  uint32_t frameRateScale = 1000;
};
