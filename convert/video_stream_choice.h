#pragma once

#include <cstdint>
#include <optional>

#include "convert/avi_handles.h"
#include "convert/run_texts.h"

// The video stream (vids, or iavs of DV type 1) of an AVI file with the
// lowest priority, the first of equals, and its index; or the message of
// what failed on the way, with the reason the AVI services kept when the
// failure was theirs.
struct VideoStreamChoice {
  AviStreamHandle stream;
  std::optional<RunMessage> failure;
  AviFailure reason;
  uint32_t index = 0;
};

VideoStreamChoice ChooseVideoStream(PAVIFILE file, uint32_t streams);
