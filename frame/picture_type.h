#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Picture type code stored in an FRM header. Any int32 may appear in a file;
// only 0..10 are defined.
enum class PictureType : int32_t {
  kUyvy8 = 0,
  kRgb565 = 1,
  kRaw8 = 2,
  kYuy2_8 = 3,
  kYvyu8 = 4,
  kVyuy8 = 5,
  kRaw10 = 6,
  kRaw12 = 7,
  kUyvy16 = 8,
  kVyuy16 = 9,
  kYuy2_16 = 10,
};

// Display name ("UYVY-8", ...) for codes 0..10, none otherwise.
std::optional<std::string_view> PictureTypeName(int32_t code);

// Picture type of list position 0..6 of the picture-type list
// (UYVY, YUY2, RAW-8, RAW-10, RAW-12, VYUY, YVYU); none for any other
// position, compared unsigned so -1 gives none.
std::optional<PictureType> PictureTypeForSelection(int32_t position);
