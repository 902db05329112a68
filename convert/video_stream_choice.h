#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/avi_handles.h"

// The video stream of an AVI file with the lowest priority, the first of
// equals, and its index; or the message of what failed on the way.
struct VideoStreamChoice {
  AviStreamHandle stream;
  std::optional<std::string_view> failure;
  uint32_t index = 0;
};

VideoStreamChoice ChooseVideoStream(PAVIFILE file, uint32_t streams);
