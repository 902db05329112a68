#pragma once

#include <optional>
#include <string_view>

#include "convert/file_kind.h"

// The checks made before a conversion starts, in their order: a recognised
// source ("変換元ファイル名が不正です"), a recognised destination
// ("変換先ファイル名が不正です"), kinds that differ
// ("変換先ファイルのタイプが不正です"). Gives the first failing check's
// message, none when all pass.
std::optional<std::string_view> CheckFileKinds(FileKind sourceKind, FileKind destinationKind);
