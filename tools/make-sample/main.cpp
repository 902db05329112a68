// torvex-make-sample: writes a small FRM capture (colour bars and a moving
// grey ramp) in any of the eleven picture types.

#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/file_kind.h"
#include "convert/run_texts.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "frame/picture_type.h"
#include "res/version_info.h"
#include "tools/make-sample/sample_frame.h"
#include "tools/torvex-convert/error_line.h"
#include "tools/torvex-convert/shown_name.h"
#include "tools/torvex-convert/user_language.h"

namespace {

constexpr char kProgram[] = "torvex-make-sample";

// Takes the text only if all of it is one number in the range of T. Empty text, "12a", a leading
// blank or plus sign and an overflow give nullopt; negative numbers pass, so callers check the
// sign.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Tries the text as a type name first, then as a numeric code, which counts only if a picture type
// has that code.
std::optional<PictureType> ParseType(std::string_view text) {
  if (const std::optional<PictureType> type = PictureTypeFromName(text)) return type;
  const auto code = ParseNumber<int32_t>(text);
  if (code && PictureTypeName(*code)) return static_cast<PictureType>(*code);
  return std::nullopt;
}

struct Options {
  PictureType type = PictureType::kUyvy8;
  int32_t width = 320;
  int32_t height = 240;
  int32_t frames = 30;
  std::string output;
};
struct Help {};
struct Version {};
// A request that cannot be carried out, with the text for the user; main exits with 2.
struct Refusal {
  std::string reason;
};

// The long-only options start at 256, above any character that getopt_long returns, such as ':' or
// '?'. Help uses 'h', so -h and --help share a case.
enum Option : int { kHelpOption = 'h', kVersion = 256, kType, kSize, kFrames };

// Reads the options in order and returns at the first one that settles the outcome, so --help
// ahead of a bad option still gives the help. Options left out keep their defaults, and a repeated
// one takes its last value.
std::variant<Options, Help, Version, Refusal> ParseOptions(int argc, char** argv) {
  static constexpr option kLongOptions[] = {
      {"help", no_argument, nullptr, kHelpOption},     {"version", no_argument, nullptr, kVersion},
      {"type", required_argument, nullptr, kType},     {"size", required_argument, nullptr, kSize},
      {"frames", required_argument, nullptr, kFrames}, {nullptr, 0, nullptr, 0},
  };
  Options options;
  // Together with the leading ':' in the option string, this keeps getopt_long from printing its
  // own messages and lets a missing value be told from an unknown option.
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
    if (c == -1) break;
    // optarg is null for options that take no value.
    const std::string_view value = optarg != nullptr ? optarg : "";
    switch (c) {
      case kHelpOption:
        return Help{};
      case kVersion:
        return Version{};
      case kType: {
        const auto type = ParseType(value);
        if (!type) return Refusal{Format(Localized(RunText::kUnknownType), {value})};
        options.type = *type;
        break;
      }
      case kSize: {
        // "320x240" splits at the first x. Without an x the height is empty, and in "320x240x2"
        // the height text is "240x2"; both are refused.
        const auto cross = value.find('x');
        const auto width = ParseNumber<int32_t>(value.substr(0, cross));
        const auto height = cross == std::string_view::npos
                                ? std::nullopt
                                : ParseNumber<int32_t>(value.substr(cross + 1));
        if (!width || !height || *width <= 0 || *height <= 0) {
          return Refusal{Format(Localized(RunText::kBadSize), {value})};
        }
        options.width = *width;
        options.height = *height;
        break;
      }
      case kFrames: {
        const auto frames = ParseNumber<int32_t>(value);
        if (!frames || *frames <= 0) {
          return Refusal{Format(Localized(RunText::kBadFrameCount), {value})};
        }
        options.frames = *frames;
        break;
      }
      case ':':
        // The option that lacks its value is the last argument, which optind has just passed.
        return Refusal{Format(Localized(RunText::kMissingValue), {argv[optind - 1]})};
      default:
        return Refusal{Format(Localized(RunText::kUnknownOption), {argv[optind - 1]})};
    }
  }
  // getopt_long has moved the operands behind the options, so those from optind on are file names,
  // and exactly one is wanted.
  if (optind == argc) return Refusal{Localized(RunText::kNoSampleOutput)};
  if (argc - optind > 1) {
    return Refusal{Format(Localized(RunText::kOneSampleOutput), {ShownName(argv[optind + 1])})};
  }
  options.output = argv[optind];
  if (FileKindOfPath(options.output) != kFileKindFrm) {
    return Refusal{Format(Localized(RunText::kNotAnFrmName), {ShownName(options.output)})};
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG, and the sample
  // is removed as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  UseTheUsersLanguage();
  const auto parsed = ParseOptions(argc, argv);
  if (std::holds_alternative<Help>(parsed)) {
    std::cout << Localized(RunText::kSampleHelp);
    return 0;
  }
  if (std::holds_alternative<Version>(parsed)) {
    std::cout << "torvex-make-sample " << kVersionText << '\n';
    return 0;
  }
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
    ErrorLine(kProgram, refusal->reason);
    ErrorLine(kProgram, Format(Localized(RunText::kUsageHint), {kProgram}));
    return 2;
  }
  // The other three alternatives have returned by now, so std::get cannot throw.
  const auto options = &std::get<Options>(parsed);
  const auto sizing = SizeFrmRecord(options->type, options->width, options->height);
  // The header is made before the output is opened, so a size refused here does not truncate an
  // existing file. Frame number 0 is replaced in the loop.
  std::optional<FrmFrameHeader> header = FrmHeaderOf(*sizing, 0);
  if (!header) {
    const std::string size = std::to_string(options->width) + "x" + std::to_string(options->height);
    ErrorLine(kProgram, Format(Localized(RunText::kPictureTooLarge), {size}));
    return 2;
  }

  std::ofstream out(options->output, std::ios::binary | std::ios::trunc);
  if (!out) {
    ErrorLine(kProgram, ShownName(options->output) + ": " + std::strerror(errno));
    return 1;
  }
  const std::size_t stride = Bitmap24Stride(options->width);
  std::vector<uint8_t> pattern(stride * static_cast<std::size_t>(options->height));
  // The view points into `pattern`, which must not be resized while it is in use.
  const Bitmap24View patternView{pattern.data(), options->width, options->height, stride};
  std::vector<uint8_t> record(static_cast<std::size_t>(sizing->dataSize));
  // Cleared so that a value found after the loop comes from the writing and not from earlier
  // calls.
  errno = 0;
  // Stops at the first failed write. One header and one record buffer serve each frame, since only
  // the frame number and the picture change.
  for (int32_t frame = 0; frame < options->frames && out; ++frame) {
    header->frameNumber = frame;
    EncodeSampleFrame(options->type, patternView, frame, record);
    const auto headerBytes = SerializeFrmHeader(*header);
    out.write(reinterpret_cast<const char*>(headerBytes.data()), headerBytes.size());
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
  }
  // Closing flushes what is still buffered, so a full disk may show only here; the stream is
  // therefore checked afterwards.
  out.close();
  if (!out) {
    // errno is still that of the write that failed; a sample cut short is
    // of no use, so none is left.
    const int error = errno;
    // The error was saved first because std::remove may overwrite errno.
    std::remove(options->output.c_str());
    ErrorLine(kProgram, ShownName(options->output) + ": " +
                            (error != 0 ? std::strerror(error) : Localized(RunText::kWriteFailed)));
    return 1;
  }
  return 0;
}
