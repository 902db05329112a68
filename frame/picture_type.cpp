#include "frame/picture_type.h"

#include <array>

std::optional<std::string_view> PictureTypeName(int32_t code) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "UYVY-8", "RGB-565", "RAW-8",   "YUY2-8",  "YVYU-8",  "VYUY-8",
      "RAW-10", "RAW-12",  "UYVY-16", "VYUY-16", "YUY2-16",
  };
  const auto index = static_cast<uint32_t>(code);
  if (index >= kNames.size()) return std::nullopt;
  return kNames[index];
}

std::optional<PictureType> PictureTypeForSelection(int32_t position) {
  static constexpr std::array<PictureType, 7> kList = {
      PictureType::kUyvy8, PictureType::kYuy2_8, PictureType::kRaw8,  PictureType::kRaw10,
      PictureType::kRaw12, PictureType::kVyuy8,  PictureType::kYvyu8,
  };
  const auto index = static_cast<uint32_t>(position);
  if (index >= kList.size()) return std::nullopt;
  return kList[index];
}
