#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/avi_to_frm.h"
#include "convert/file_kind.h"
#include "convert/frm_to_avi.h"
#include "convert/frame_rate.h"
#include "frame/bayer_picture.h"
#include "frame/picture_type.h"
#include "tools/torvex-convert/command_line.h"

// One file to convert, with everything its run needs.
struct Conversion {
  FileKind sourceKind = kFileKindUnknown;  // FRM: to AVI; AVI: to FRM
  std::string source;
  std::string destination;
  // The destination "-": the AVI goes to standard output, written front to
  // back.
  bool toStandardOutput = false;
  // FRM to AVI: every record decoded as this type, none for each record's
  // own; AVI to FRM: the type written, none refused by the run.
  std::optional<PictureType> pictureType;
  std::optional<Demosaicing> mosaic;  // RAW records as a mosaic
  // AVI to FRM: the FRM file an AVI file's fields chunks keep is restored
  // from them, neither a type nor a mosaic being asked for.
  bool restoreFields = false;
  bool verify = false;                     // the outputs read back and compared with the source
  std::optional<LosslessCoding> lossless;  // FRM to AVI: the pixels as they are
  FrameRate frameRate;
  std::optional<FrameRange> range;  // only these frames
  bool flipVertical = true;
  // FRM to AVI: one frame a record, no empty chunk for a gap in the frame
  // numbers; AVI to FRM: a record also for an empty chunk.
  bool packed = false;
  // FRM to AVI: numbered AVI 1.0 files below 2 GB, not one OpenDML file.
  bool split = false;
  // FRM to AVI: the source is read on as it grows, until no byte has
  // arrived for this long.
  std::optional<std::chrono::milliseconds> follow;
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
// FRM source. The source "-", standard input, is FRM and the only source.
ConversionPlan PlanConversions(const ConvertRequest& request,
                               const std::function<bool(const std::string&)>& isDirectory);

// The run's job for a conversion from FRM, and from AVI, with every field
// of `conversion`, for the command line and the Python module alike. Without
// `replace` an existing destination is refused in the step that creates
// it; `workers` threads in each of the run's pools (0: the run's own count).
FrmToAviJob FrmToAviJobOf(const Conversion& conversion, bool replace, unsigned workers);
AviToFrmJob AviToFrmJobOf(const Conversion& conversion, bool replace, unsigned workers);

// The output name of `source` in `directory`: its file name up to the last
// ".frm" (FRM) or ".avi" (AVI), ignoring case, and the other kind's extension.
std::string OutputNameInDirectory(const std::string& directory, const std::string& source,
                                  FileKind sourceKind);
