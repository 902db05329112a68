/*
 * Turns the words of the command line into one request, a usage error, or a call for help or the
 * version. ParseCommandLine runs getopt_long over its own copy of the words and hands option
 * values to small parsers, which return nothing for text they refuse. Rules between options are
 * checked only after the scan, because the options may come in any order. getopt_long keeps its
 * position and results in globals (optind, optarg, optopt), so two parses must not run at the same
 * time, and an error text has to be built before another scan starts.
 */
#include "tools/torvex-convert/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <regex>

#include "convert/frame_rate.h"
#include "convert/run_texts.h"
#include "tools/torvex-convert/user_language.h"
#include "frame/ascii_case.h"

namespace {

// Options with a short form have its letter as their value. The others start at 256, above every
// character, so they cannot clash with a short option or with the '?' and ':' that getopt_long
// returns for errors.
enum Option : int {
  kHelp = 'h',
  kJobs = 'j',
  kNoClobber = 'n',
  kQuiet = 'q',
  kVersion = 256,
  kNoFlip,
  kFps,
  kType,
  kForce,
  kInfo,
  kJson,
  kBayer,
  kDemosaic,
  kRange,
  kRecordNumbers,
  kRecords,
  kLossless,
  kPacked,
  kSplit,
  kFollow,
  kVerify,
};

// An exact name wins over abbreviations in getopt_long, which is how the short alias rows settle a
// beginning that fits several options. The row of nulls marks the end of the table and must stay
// last.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    // "--v", "--ve" and "--ver" stay --version's abbreviations now that
    // --verify came.
    {"v", no_argument, nullptr, kVersion},
    {"ve", no_argument, nullptr, kVersion},
    {"ver", no_argument, nullptr, kVersion},
    {"verify", no_argument, nullptr, kVerify},
    {"no-flip", no_argument, nullptr, kNoFlip},
    // "--no" was --no-flip's shortest abbreviation before --no-clobber came.
    {"no", no_argument, nullptr, kNoFlip},
    {"no-clobber", no_argument, nullptr, kNoClobber},
    {"fps", required_argument, nullptr, kFps},
    {"type", required_argument, nullptr, kType},
    {"force", no_argument, nullptr, kForce},
    // "--fo" was --force's shortest abbreviation before --follow came.
    {"fo", no_argument, nullptr, kForce},
    {"follow", optional_argument, nullptr, kFollow},
    {"jobs", required_argument, nullptr, kJobs},
    {"quiet", no_argument, nullptr, kQuiet},
    {"info", no_argument, nullptr, kInfo},
    {"json", no_argument, nullptr, kJson},
    {"bayer", required_argument, nullptr, kBayer},
    {"demosaic", required_argument, nullptr, kDemosaic},
    {"range", required_argument, nullptr, kRange},
    {"record-numbers", required_argument, nullptr, kRecordNumbers},
    {"records", no_argument, nullptr, kRecords},
    {"lossless", optional_argument, nullptr, kLossless},
    {"packed", no_argument, nullptr, kPacked},
    {"split", no_argument, nullptr, kSplit},
    {nullptr, 0, nullptr, 0},
};
// Leading ':' reports a missing value apart from an unknown option.
constexpr char kShortOptions[] = ":hj:nq";

// Takes the whole text or nothing: "12x", " 12", "+12", an empty text and a number too large for T
// all give nullopt. from_chars skips no spaces, reads no plus sign, and reads a minus sign for
// signed types only.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The long options that `name` (as written, before any '=') may stand for:
// the one of that name, or every one it begins.
std::vector<const option*> LongOptionsNamed(std::string_view name) {
  std::vector<const option*> found;
  for (const option& o : kLongOptions) {
    if (o.name == nullptr) continue;
    // Same precedence as in getopt_long: "no" gives its own row alone, although no-flip and
    // no-clobber begin with it too.
    if (name == o.name) return {&o};
    // The aliases "no" and "fo" are never candidates of their own.
    if (std::string_view(o.name).starts_with(name) && o.name != std::string_view("no") &&
        o.name != std::string_view("fo")) {
      found.push_back(&o);
    }
  }
  return found;
}

// What is wrong with the option that getopt_long refused. `optopt` is the
// short option, or for a long one the value of the option it named (0 when
// it named none or several); a long one is the word before optind, which
// in the middle of a group of short options is some earlier word.
std::string OptionProblem(const std::vector<char*>& argv, int optopt, bool missingValue) {
  const std::string_view written = argv[static_cast<std::size_t>(optind - 1)];
  // For "--fps=25" the '=' is at 5, so 3 characters are taken: "fps". Without '=' find gives npos,
  // and npos - 2 still reaches past the end of any word, so the whole rest is taken.
  const std::string_view longName =
      written.starts_with("--") ? written.substr(2, written.find('=') - 2) : std::string_view();
  const std::vector<const option*> named =
      written.starts_with("--") ? LongOptionsNamed(longName) : std::vector<const option*>{};
  // A long word is blamed only if its value agrees with optopt. In "--quiet -xn" the refused x
  // leaves optind at the group, so the word before it is --quiet; its value 'q' is not 'x', and
  // the message names -x.
  const bool isLong =
      written.starts_with("--") && (optopt == 0 || (named.size() == 1 && named[0]->val == optopt));
  if (!isLong) {
    const std::string shortOption = std::string("-") + static_cast<char>(optopt);
    return Format(Localized(missingValue ? RunText::kMissingValue : RunText::kUnknownOption),
                  {shortOption});
  }
  if (named.empty()) return Format(Localized(RunText::kUnknownOption), {"--" + std::string(longName)});
  if (named.size() > 1) {
    std::string candidates;
    for (const option* o : named)
      candidates += std::string(candidates.empty() ? "" : " ") + "--" + o->name;
    return Format(Localized(RunText::kAmbiguousOption), {"--" + std::string(longName), candidates});
  }
  // One candidate is left, so the message gives the full name even for an abbreviation: "--fp"
  // without a value is reported as --fps. If no value is missing, one was given that the option
  // does not take, as in "--quiet=1".
  const std::string longOption = std::string("--") + named[0]->name;
  return Format(Localized(missingValue ? RunText::kMissingValue : RunText::kValueNotAllowed),
                {longOption});
}

}  // namespace

std::optional<TypeOption> ParseTypeName(std::string_view text) {
  // Both words choose the same rule and are tried before the type names.
  if (EqualIgnoringCase(text, "auto") || EqualIgnoringCase(text, "none")) {
    return TypeOption{TypeRule::kAuto, PictureType::kUyvy8};
  }
  if (const std::optional<PictureType> type = PictureTypeFromName(text)) {
    return TypeOption{TypeRule::kForced, *type};
  }
  return std::nullopt;
}

// Keeps a ratio exact, so "30000/1001" becomes rate 30000 and scale 1001; a decimal takes its rate
// from FrameRateMilliFromText over a fixed scale of 1000.
std::optional<FrameRate> ParseFrameRate(std::string_view text) {
  // Checking the form first refuses signs, spaces and a leading point: "25", "25." and "2.5e1"
  // match, "-25" and ".5" do not.
  static const std::regex kDecimal("[0-9]+(\\.[0-9]*)?([eE][+-]?[0-9]+)?");
  static const std::regex kRatio("([0-9]+)/([0-9]+)");
  const std::string written(text);
  std::smatch ratio;
  if (std::regex_match(written, ratio, kRatio)) {
    const auto rate = ParseNumber<uint32_t>(ratio.str(1));
    const auto scale = ParseNumber<uint32_t>(ratio.str(2));
    // The conversion refuses rates past INT32_MAX, as it refuses 0; ffmpeg
    // reads a scale past it as INT32_MAX, so the file would lie.
    if (!rate || !scale || *rate == 0 || *rate > INT32_MAX || *scale == 0 || *scale > INT32_MAX) {
      return std::nullopt;
    }
    return FrameRate{*rate, *scale};
  }
  if (!std::regex_match(written, kDecimal)) return std::nullopt;
  const uint32_t milli = FrameRateMilliFromText(written);
  // The cast turns values above INT32_MAX negative, so one test refuses them together with 0.
  if (static_cast<int32_t>(milli) <= 0) return std::nullopt;
  return FrameRate{milli, 1000};
}

// Reads seconds, with or without a fraction but without an exponent, and accepts more than 0 up to
// 86400, one day.
std::optional<std::chrono::milliseconds> ParseFollowTime(std::string_view text) {
  static const std::regex kDecimal("[0-9]+(\\.[0-9]*)?");
  const std::string written(text);
  if (!std::regex_match(written, kDecimal)) return std::nullopt;
  const double seconds = std::stod(written);
  if (seconds <= 0 || seconds > 86400) return std::nullopt;
  const auto milliseconds = std::chrono::milliseconds(std::llround(seconds * 1000));
  // Positive times can still round to nothing: 0.0004 s gives 0 ms and is refused, 0.0006 s gives
  // 1 ms.
  if (milliseconds.count() == 0) return std::nullopt;
  return milliseconds;
}

// Reads "FIRST-LAST", "FIRST-" or "FIRST+COUNT". `last` is inclusive and stays empty for a range
// without an end.
std::optional<FrameRange> ParseFrameRange(std::string_view text, FrameRange::Measure measure) {
  // The first sign splits the text, so "-5" leaves an empty first number and is refused.
  const std::size_t sign = text.find_first_of("-+");
  if (sign == std::string_view::npos) return std::nullopt;
  const std::optional<int64_t> first = ParseNumber<int64_t>(text.substr(0, sign));
  if (!first || *first < 0) return std::nullopt;
  FrameRange range{measure, *first, std::nullopt};
  const std::string_view rest = text.substr(sign + 1);
  if (text[sign] == '+') {
    // A count is accepted for positions only; "10+5" as frame numbers is an error.
    if (measure != FrameRange::Measure::kPosition) return std::nullopt;
    const std::optional<int64_t> count = ParseNumber<int64_t>(rest);
    // The comparison with INT64_MAX - first keeps the sum below from overflowing. "10+5" gives 14
    // as the last position.
    if (!count || *count <= 0 || *count > INT64_MAX - *first) return std::nullopt;
    range.last = *first + *count - 1;
    return range;
  }
  if (rest.empty()) return range;
  const std::optional<int64_t> last = ParseNumber<int64_t>(rest);
  // Equal ends make a range of one, while "9-3" is refused.
  if (!last || *last < *first) return std::nullopt;
  range.last = *last;
  return range;
}

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
  // getopt_long takes pointers to writable text and reorders them, so it works on copies. The
  // first word stands in the place of the program name, which the scan skips.
  std::vector<std::string> words = {"torvex-convert"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of `words`, which must not grow or change from here on.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  ConvertRequest request;
  ConvertOptions& options = request.options;
  bool info = false;
  bool json = false;
  bool records = false;
  std::optional<BayerPattern> pattern;
  std::optional<DemosaicMethod> method;
  optind = 0;  // a full new scan, as glibc defines it
  // Silences getopt_long's own messages; OptionProblem builds localized ones instead.
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    // A missing value and an empty one look the same in `value`, so options whose value is
    // optional test optarg itself.
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      // Help and version end the scan at once: a bad option after them goes unnoticed, one before
      // them has already been refused.
      case kHelp:
        return HelpRequest{};
      case kVersion:
        return VersionRequest{};
      case kNoFlip:
        options.flipVertical = false;
        break;
      case kForce:
        options.force = true;
        break;
      case kSplit:
        options.split = true;
        break;
      case kNoClobber:
        options.noClobber = true;
        break;
      case kQuiet:
        options.quiet = true;
        break;
      case kPacked:
        options.packed = true;
        break;
      case kVerify:
        options.verify = true;
        break;
      case kInfo:
        info = true;
        break;
      case kJson:
        json = true;
        break;
      case kRecords:
        records = true;
        break;
      case kFps: {
        const std::optional<FrameRate> rate = ParseFrameRate(value);
        if (!rate) return UsageError{Format(Localized(RunText::kBadFrameRate), {value})};
        options.frameRate = *rate;
        break;
      }
      case kType: {
        const std::optional<TypeOption> type = ParseTypeName(value);
        if (!type) return UsageError{Format(Localized(RunText::kUnknownType), {value})};
        options.type = *type;
        break;
      }
      case kBayer:
        pattern = BayerPatternFromName(value);
        if (!pattern) {
          return UsageError{Format(Localized(RunText::kUnknownBayerPattern), {value})};
        }
        break;
      case kDemosaic:
        method = DemosaicMethodFromName(value);
        if (!method) {
          return UsageError{Format(Localized(RunText::kUnknownDemosaicMethod), {value})};
        }
        break;
      case kLossless:
        // getopt_long passes an optional value only when it is joined by '=': in "--lossless ffv1"
        // the second word counts as a path.
        if (optarg == nullptr) {
          options.lossless = LosslessCoding::kUncompressed;
        } else if (EqualIgnoringCase(value, "ffv1")) {
          options.lossless = LosslessCoding::kFfv1;
        } else {
          return UsageError{Format(Localized(RunText::kUnknownLosslessCoding), {value})};
        }
        break;
      case kRange:
      case kRecordNumbers: {
        const bool byPosition = c == kRange;
        // Both options fill the same field, so they exclude each other and neither may be
        // repeated. The other options with a value simply let the last one win.
        if (options.range) return UsageError{Localized(RunText::kOneRange)};
        options.range = ParseFrameRange(value, byPosition ? FrameRange::Measure::kPosition
                                                          : FrameRange::Measure::kFrameNumber);
        if (!options.range) {
          return UsageError{Format(
              Localized(byPosition ? RunText::kBadRange : RunText::kBadRecordNumbers), {value})};
        }
        break;
      }
      case kFollow:
        // "--follow" alone takes the default time, but "--follow=" with nothing behind it goes to
        // the parser and is refused.
        options.follow =
            optarg == nullptr ? std::optional(kDefaultFollowTime) : ParseFollowTime(value);
        if (!options.follow) {
          return UsageError{Format(Localized(RunText::kBadFollowTime), {value})};
        }
        break;
      case kJobs: {
        const std::optional<unsigned> jobs = ParseNumber<unsigned>(value);
        // A negative number fails as well, as from_chars reads no minus sign into an unsigned
        // type.
        if (!jobs || *jobs == 0) return UsageError{Format(Localized(RunText::kBadJobs), {value})};
        options.jobs = *jobs;
        break;
      }
      case ':':
        return UsageError{OptionProblem(argv, optopt, true)};
      default:
        return UsageError{OptionProblem(argv, optopt, false)};
    }
  }
  // getopt_long has moved the paths behind the options.
  std::vector<std::string> paths(argv.begin() + optind, argv.end() - 1);
  // With --info every path is a file to describe. The conversion options were still parsed, so bad
  // values are refused, but they are then dropped without the checks between options below.
  if (info) {
    if (paths.empty()) return UsageError{Localized(RunText::kInfoWithoutFiles)};
    return InfoRequest{json, records, std::move(paths)};
  }
  if (records) return UsageError{Localized(RunText::kRecordsWithoutInfo)};
  options.json = json;
  if (options.noClobber && options.force) return UsageError{Localized(RunText::kNoClobberWithForce)};
  if (method && !pattern) return UsageError{Localized(RunText::kDemosaicWithoutBayer)};
  // Only a method named explicitly clashes with --lossless; --bayer by itself is accepted beside
  // it.
  if (method && options.lossless) return UsageError{Localized(RunText::kDemosaicWithLossless)};
  // Pattern and method stay apart until here because either may come first. A pattern without a
  // method gets kMalvar.
  if (pattern) options.mosaic = Demosaicing{*pattern, method.value_or(DemosaicMethod::kMalvar)};
  if (paths.size() < 2) return UsageError{Localized(RunText::kSourceAndDestination)};
  // The last path is the destination: "a b c" gives the sources a and b and the destination c.
  request.destination = paths.back();
  paths.pop_back();
  request.sources = std::move(paths);
  return request;
}

std::string HelpText() { return Localized(RunText::kConvertHelp); }
