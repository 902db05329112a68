#pragma once

#include <array>
#include <cstddef>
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

// Whether `code` (compared unsigned) is one of the defined types 0..10.
constexpr bool IsPictureType(int32_t code) { return static_cast<uint32_t>(code) <= 10; }

// Display name ("UYVY-8", ...) for codes 0..10, none otherwise.
std::optional<std::string_view> PictureTypeName(int32_t code);

// The type of a display name in any case; the 8-bit YUV types also go by
// their names without "-8" ("UYVY" for UYVY-8). None for any other text.
std::optional<PictureType> PictureTypeFromName(std::string_view name);

// Bytes one row of `width` pixels occupies in an FRM picture: w for RAW-8,
// 2w for RGB-565 and RAW-10/12, 4 x ceil(w/2) for the 4:2:2 types (the
// 16-bit ones are stored as their 8-bit counterparts); 0 for w <= 0.
uint64_t FrmRowBytes(PictureType type, int32_t width);

// The header's bitDepth for pictures of `type`.
int16_t FrmBitDepth(PictureType type);

// The picture-type list of the dialog, in its order: the entry's text and
// the type it stands for.
struct PictureTypeListEntry {
  std::string_view text;
  PictureType type;
};
inline constexpr std::array<PictureTypeListEntry, 7> kPictureTypeList = {{
    {"UYVY", PictureType::kUyvy8},
    {"YUY2", PictureType::kYuy2_8},
    {"RAW-8", PictureType::kRaw8},
    {"RAW-10", PictureType::kRaw10},
    {"RAW-12", PictureType::kRaw12},
    {"VYUY", PictureType::kVyuy8},
    {"YVYU", PictureType::kYvyu8},
}};

// Picture type of list position 0..6 of kPictureTypeList; none for any
// other position, compared unsigned so -1 gives none.
std::optional<PictureType> PictureTypeForSelection(int32_t position);
