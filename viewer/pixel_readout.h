#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "viewer/capture.h"

// One raw value of a pixel in its record's terms.
struct RawField {
  std::string_view name;  // "Y", "U", "V"; "R", "G", "B" of RGB-565; "" for a grey sample
  uint32_t value = 0;
  unsigned bits = 8;
  friend bool operator==(const RawField&, const RawField&) = default;
};

// What lies under display position (x, y), 0,0 the top left pixel shown.
struct PixelReadout {
  std::vector<RawField> raw;  // empty for an AVI frame or bytes the file lacks
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
};

// None outside the picture.
std::optional<PixelReadout> ReadPixel(const LoadedFrame& frame, int32_t x, int32_t y);

// The raw fields of pixel x of one file row of `type`; empty where `row`
// is too short or the type has no decoding.
std::vector<RawField> RawFieldsOf(int32_t type, const uint8_t* row, std::size_t rowBytes,
                                  int32_t x);
