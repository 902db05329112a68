#pragma once

#include <cstdint>
#include <string>

// A frame rate as the AVI stream holds it: rate / scale frames per second.
struct FrameRate {
  uint32_t rate = 30000;
  uint32_t scale = 1000;
  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// Frames per second x 1000 from the frame-rate text: atof, x 1000.0,
// truncated to int32 and stored as its bits. Products outside the int32
// range, infinity and NaN give 0.
uint32_t FrameRateMilliFromText(const std::string& text);
