#include "convert/conversion_checks.h"

std::optional<std::string_view> CheckFileKinds(FileKind sourceKind, FileKind destinationKind) {
  if (sourceKind < 0) return "変換元ファイル名が不正です";
  if (destinationKind < 0) return "変換先ファイル名が不正です";
  if (sourceKind == destinationKind) return "変換先ファイルのタイプが不正です";
  return std::nullopt;
}
