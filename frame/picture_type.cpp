/*
 * Maps picture type codes to display names, row sizes and header bit depths, and finds types again
 * from names and dialog positions. PictureTypeFromName walks the codes through PictureTypeName, so
 * both directions share one name table.
 */
#include "frame/picture_type.h"

#include "frame/ascii_case.h"

std::optional<std::string_view> PictureTypeName(int32_t code) {
  // The code itself is the index, so the order must follow the enum values: 3 gives YUY2-8 and 8
  // gives UYVY-16.
  static constexpr std::array<std::string_view, 11> kNames = {
      "UYVY-8", "RGB-565", "RAW-8",   "YUY2-8",  "YVYU-8",  "VYUY-8",
      "RAW-10", "RAW-12",  "UYVY-16", "VYUY-16", "YUY2-16",
  };
  if (!IsPictureType(code)) return std::nullopt;
  return kNames[static_cast<std::size_t>(code)];
}

std::optional<PictureType> PictureTypeFromName(std::string_view text) {
  for (int32_t code = 0; IsPictureType(code); ++code) {
    const std::string_view name = *PictureTypeName(code);
    // RAW-8 has no short form, so "RAW" alone matches nothing.
    const bool shortForm = name.ends_with("-8") && !name.starts_with("RAW");
    if (EqualIgnoringCase(text, name) ||
        (shortForm && EqualIgnoringCase(text, name.substr(0, name.size() - 2)))) {
      return static_cast<PictureType>(code);
    }
  }
  return std::nullopt;
}

uint64_t FrmRowBytes(PictureType type, int32_t width) {
  if (width <= 0) return 0;
  const auto w = static_cast<uint64_t>(width);
  switch (type) {
    case PictureType::kRaw8:
      return w;
    case PictureType::kRgb565:
    case PictureType::kRaw10:
    case PictureType::kRaw12:
      return 2 * w;
    case PictureType::kUyvy8:
    case PictureType::kYuy2_8:
    case PictureType::kYvyu8:
    case PictureType::kVyuy8:
    case PictureType::kUyvy16:
    case PictureType::kVyuy16:
    case PictureType::kYuy2_16:
      // Two pixels share a group of four bytes, so an odd width rounds up: 5 pixels take 4 * 3 =
      // 12 bytes.
      return 4 * ((w + 1) / 2);
  }
  // Reached only by a value that is none of the enumerators, such as an undefined code cast to
  // PictureType.
  return 0;
}

int16_t FrmBitDepth(PictureType type) {
  switch (type) {
    case PictureType::kRaw10:
      return 10;
    case PictureType::kRaw12:
      return 12;
    case PictureType::kRgb565:
    case PictureType::kUyvy16:
    case PictureType::kVyuy16:
    case PictureType::kYuy2_16:
      return 16;
    case PictureType::kUyvy8:
    case PictureType::kRaw8:
    case PictureType::kYuy2_8:
    case PictureType::kYvyu8:
    case PictureType::kVyuy8:
      return 8;
  }
  return 8;
}

std::optional<PictureType> PictureTypeForSelection(int32_t position) {
  const auto index = static_cast<uint32_t>(position);
  if (index >= kPictureTypeList.size()) return std::nullopt;
  return kPictureTypeList[index].type;
}
