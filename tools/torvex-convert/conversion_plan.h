#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/conversion_settings.h"
#include "frame/picture_type.h"
#include "tools/torvex-convert/command_line.h"

// One file to convert, with everything its run needs.
struct Conversion {
  ConversionSettings settings;
  std::optional<PictureType> decodeAs;  // FRM to AVI: every record as this type
  uint32_t frameRateScale = 1000;
  // The destination "-": the AVI goes to standard output, written front to
  // back.
  bool streamed = false;
};

using ConversionPlan = std::variant<std::vector<Conversion>, UsageError>;

// The conversions a request asks for, or why it is wrong usage. With the
// last path an existing directory every source goes into it under its own
// name with the other kind's extension (cap.frm gives DIRECTORY/cap.avi);
// otherwise one source converts to the destination. Checks every file's
// kinds and type, and that no two sources give one output name, before
// anything runs; into a directory also that no existing output (nor an
// existing NAME-N.avi of a split) is another source's file or another
// output's, by device and inode. The destination "-" takes the AVI of one
// FRM source.
ConversionPlan PlanConversions(const ConvertRequest& request,
                               const std::function<bool(const std::string&)>& isDirectory);

// The output name of `source` in `directory`: its file name up to the last
// ".frm" (FRM) or ".avi" (AVI), ignoring case, and the other kind's extension.
std::string OutputNameInDirectory(const std::string& directory, const std::string& source,
                                  FileKind sourceKind);
