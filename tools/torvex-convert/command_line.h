#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/frame_rate.h"
#include "convert/lossless_form.h"
#include "frame/bayer_picture.h"
#include "frame/frm_picture_selection.h"
#include "frame/picture_type.h"

// How each conversion chooses its picture type.
enum class TypeRule {
  kDefault,  // FRM to AVI: each record's own type; AVI to FRM: UYVY
  kAuto,     // each record's own type ("auto", or its synonym "none")
  kForced,   // the type given
};
struct TypeOption {
  TypeRule rule = TypeRule::kDefault;
  PictureType forced = PictureType::kUyvy8;
};

struct ConvertOptions {
  bool flipVertical = true;
  FrameRate frameRate;
  TypeOption type;
  // --bayer: RAW records are a mosaic of this pattern, demosaiced from FRM
  // to AVI by its method, written as one from AVI to FRM.
  std::optional<Demosaicing> mosaic;
  // --lossless[=ffv1]: FRM to AVI, every record's pixels as they are.
  std::optional<LosslessCoding> lossless;
  // --range, --record-numbers: only these frames.
  std::optional<FrameRange> range;
  // --packed: FRM to AVI, one frame a record whatever the frame numbers;
  // AVI to FRM, a record for every stream position, empty chunks too.
  bool packed = false;
  // --split: FRM to AVI as numbered AVI 1.0 files below 2 GB, in place of
  // one OpenDML file.
  bool split = false;
  // --follow: a regular FRM source is read on as it grows, until no byte
  // has arrived for this long.
  std::optional<std::chrono::milliseconds> follow;
  // --verify: each output read back and compared with its source.
  bool verify = false;
  bool force = false;
  // -n: a source whose destination holds as many frames is skipped.
  bool noClobber = false;
  bool quiet = false;
  bool json = false;  // result lines as JSON objects
  unsigned jobs = 1;
};

// What the command line asks for.
struct ConvertRequest {
  ConvertOptions options;
  std::vector<std::string> sources;
  std::string destination;  // a file, or the folder of a batch
};
struct InfoRequest {
  bool json = false;
  bool records = false;  // every record of a capture, with its picture's MD5
  std::vector<std::string> files;
};
struct HelpRequest {};
struct VersionRequest {};
struct UsageError {
  std::string problem;  // naming the option or file and why
};

using CommandLine =
    std::variant<ConvertRequest, InfoRequest, HelpRequest, VersionRequest, UsageError>;

// Parses the arguments behind the program name with getopt_long: options and
// paths in any order, "--" ends the options, long options may be shortened
// while they stay unambiguous, values follow as the next argument or after
// "=" (long) or directly (short).
CommandLine ParseCommandLine(std::span<const std::string> arguments);

// A picture type name in any case, "UYVY" or "UYVY-8" alike; "auto" and
// "none" give kAuto.
std::optional<TypeOption> ParseTypeName(std::string_view text);

// --fps: a decimal number written whole (digits, an optional fraction and
// exponent, no sign), as the dialog turns its text into frames per second
// x 1000 over 1000, or N/D of two positive integers as dwRate/dwScale. None
// for any other text and for rates a conversion refuses (0, or a dwRate
// past INT32_MAX) or that readers take otherwise (a dwScale past it).
std::optional<FrameRate> ParseFrameRate(std::string_view text);

// --range: FIRST-LAST, FIRST- (to the end) or FIRST+COUNT, positions from
// 0; --record-numbers: FIRST-LAST or FIRST-. None for any other text, a
// LAST before FIRST, or a COUNT of 0.
std::optional<FrameRange> ParseFrameRange(std::string_view text, FrameRange::Measure measure);

// --follow's SECONDS: a decimal number above 0, at most a day; none for any
// other text.
std::optional<std::chrono::milliseconds> ParseFollowTime(std::string_view text);

// The time --follow waits for a file to grow without SECONDS.
inline constexpr std::chrono::milliseconds kDefaultFollowTime(5000);

// The --help text, in the user's language.
std::string HelpText();
