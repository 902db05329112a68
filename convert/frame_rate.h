#pragma once

#include <cstdint>
#include <string>

// Frames per second x 1000 from the frame-rate text: atof, x 1000.0,
// truncated to int32 and stored as its bits. Products outside the int32
// range, infinity and NaN give 0.
uint32_t FrameRateMilliFromText(const std::string& text);
