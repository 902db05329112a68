/*
 * Exercises the converter's command line from raw words to planned work, and the progress lines it
 * prints. ParseCommandLine turns the words into a variant, a conversion, info, help or version
 * request or a usage error, and PlanConversions turns a conversion request into a list of
 * conversions or again a usage error. Type names, frame rates and frame ranges also have parsers
 * of their own, tested here directly. Many cases are tables of input and expected result, so a new
 * spelling or refusal is mostly one more row. Planning gets its directory check as a function, so
 * these cases need no files on disk.
 */
#include "tools/torvex-convert/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/torvex-convert/conversion_plan.h"
#include "tools/torvex-convert/progress_display.h"

namespace {

// Takes the vector by value so that a test can pass a braced list of literals. A test that then
// calls std::get for the wrong alternative fails by std::bad_variant_access, without the parser's
// problem text.
CommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

}  // namespace

TEST(ParseCommandLine, DefaultsAreTheDialogsWithEachRecordsOwnType) {
  // The variant needs a name of its own: the reference taken from it below points into it, and
  // would dangle if it came from a temporary.
  const CommandLine line = Parse({"in.frm", "out.avi"});
  const auto& request = std::get<ConvertRequest>(line);
  EXPECT_TRUE(request.options.flipVertical);
  EXPECT_EQ(request.options.frameRate, (FrameRate{30000, 1000}));
  // The parser leaves the type open here. Planning settles it by direction: each record's own type
  // out of FRM, UYVY into FRM.
  EXPECT_EQ(request.options.type.rule, TypeRule::kDefault);
  EXPECT_FALSE(request.options.force);
  EXPECT_FALSE(request.options.quiet);
  EXPECT_EQ(request.options.jobs, 1u);
  EXPECT_EQ(request.sources, std::vector<std::string>{"in.frm"});
  EXPECT_EQ(request.destination, "out.avi");
}

TEST(ParseCommandLine, OptionsInAnyOrder) {
  // Options stand between and after the paths, and values come both as the next word and after
  // "=". In the cluster -qj, q takes no value, so j is read as a second option and takes the
  // following word, 3.
  const CommandLine line = Parse(
      {"--type", "RAW-10", "in.avi", "--no-flip", "--fps=29.97", "--force", "-qj", "3", "out.frm"});
  const auto& request = std::get<ConvertRequest>(line);
  EXPECT_FALSE(request.options.flipVertical);
  EXPECT_EQ(request.options.frameRate, (FrameRate{29970, 1000}));
  EXPECT_EQ(request.options.type.rule, TypeRule::kForced);
  EXPECT_EQ(request.options.type.forced, PictureType::kRaw10);
  EXPECT_TRUE(request.options.force);
  EXPECT_TRUE(request.options.quiet);
  EXPECT_EQ(request.options.jobs, 3u);
  EXPECT_EQ(request.sources, std::vector<std::string>{"in.avi"});
  EXPECT_EQ(request.destination, "out.frm");

  // After "--" a word starting with dashes is a path. A lone "-" is a path as well, and the last
  // path is the destination.
  const CommandLine ended = Parse({"--", "--in.frm", "-"});
  const auto& dashed = std::get<ConvertRequest>(ended);
  EXPECT_EQ(dashed.sources, std::vector<std::string>{"--in.frm"});
  EXPECT_EQ(dashed.destination, "-");

  // Unambiguous shortenings of long options, as getopt_long gives them.
  const ConvertRequest shortened =
      std::get<ConvertRequest>(Parse({"--no-f", "--ty=raw-8", "a", "b"}));
  EXPECT_FALSE(shortened.options.flipVertical);
  EXPECT_EQ(shortened.options.type.forced, PictureType::kRaw8);
  // The shortenings that worked before -n/--no-clobber came still do.
  const ConvertRequest no = std::get<ConvertRequest>(Parse({"--no", "a", "b"}));
  // --no begins both --no-flip and --no-clobber, yet must keep meaning the first. The longer --no-
  // and the shorter --n get no such exception and are refused as ambiguous.
  EXPECT_FALSE(no.options.flipVertical);
  EXPECT_FALSE(no.options.noClobber);
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"--ver"})));
  // Also since --verify came.
  for (const char* version : {"--v", "--ve", "--ver"}) {
    EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({version}))) << version;
  }
  // --veri is the shortest form that only --verify matches, since --ver is kept for --version.
  EXPECT_TRUE(std::get<ConvertRequest>(Parse({"--veri", "a", "b"})).options.verify);
  const ConvertRequest clobber = std::get<ConvertRequest>(Parse({"-n", "--json", "a", "b"}));
  EXPECT_TRUE(clobber.options.noClobber);
  EXPECT_TRUE(clobber.options.json);
  // Shows that -n stands for --no-clobber alone and does not switch the flip off too.
  EXPECT_TRUE(clobber.options.flipVertical);
  EXPECT_TRUE(std::get<ConvertRequest>(Parse({"--no-c", "a", "b"})).options.noClobber);
}

TEST(ParseTypeName, EveryTypeInAnyCaseAndBothForms) {
  // A YUV name without a depth means the 8-bit type, so "UYVY" and "uyvy-8" give the same result,
  // and the 16-bit types must be spelled out. The Bayer-free names RAW and RGB have no such short
  // form.
  const std::pair<const char*, PictureType> types[] = {
      {"UYVY", PictureType::kUyvy8},      {"uyvy-8", PictureType::kUyvy8},
      {"RGB-565", PictureType::kRgb565},  {"raw-8", PictureType::kRaw8},
      {"Yuy2", PictureType::kYuy2_8},     {"YUY2-8", PictureType::kYuy2_8},
      {"yvyu", PictureType::kYvyu8},      {"VYUY-8", PictureType::kVyuy8},
      {"RAW-10", PictureType::kRaw10},    {"raw-12", PictureType::kRaw12},
      {"UYVY-16", PictureType::kUyvy16},  {"vyuy-16", PictureType::kVyuy16},
      {"YUY2-16", PictureType::kYuy2_16},
  };
  for (const auto& [name, type] : types) {
    const std::optional<TypeOption> parsed = ParseTypeName(name);
    ASSERT_TRUE(parsed) << name;
    EXPECT_EQ(parsed->rule, TypeRule::kForced) << name;
    EXPECT_EQ(parsed->forced, type) << name;
  }
  for (const char* name : {"auto", "AUTO", "none", "None"}) {
    ASSERT_TRUE(ParseTypeName(name)) << name;
    EXPECT_EQ(ParseTypeName(name)->rule, TypeRule::kAuto) << name;
  }
  // Near misses stay refused: the hyphen before the depth is required, a dangling one is not
  // ignored, blanks are not trimmed, and an empty name does not fall back to the default.
  for (const char* name : {"", "RAW", "RGB", "UYVY-", "UYVY16", "0", "BAYER", "raw-8 "}) {
    EXPECT_FALSE(ParseTypeName(name)) << name;
  }
}

TEST(ParseFrameRate, DecimalsAsTheDialogAndExactRatios) {
  // A decimal becomes whole thousandths over 1000, so 2.5E-1 gives 250/1000, while a ratio is kept
  // as written and not reduced. For 1.001 the expected result is 1000/1000: the nearest double
  // lies just below it, so its thousandfold is just under 1001 and is cut, not rounded. Rounding
  // there would change this row.
  const std::pair<const char*, FrameRate> rates[] = {
      {"30", {30000, 1000}},
      {"29.97", {29970, 1000}},
      {"3e1", {30000, 1000}},
      {"30.", {30000, 1000}},
      {"1.001", {1000, 1000}},
      {"2.5E-1", {250, 1000}},
      {"30000/1001", {30000, 1001}},
      {"2997/100", {2997, 100}},
      {"1/1", {1, 1}},
      {"2147483647/2147483647", {2147483647, 2147483647}},
  };
  for (const auto& [text, rate] : rates) {
    EXPECT_EQ(ParseFrameRate(text), rate) << text;
  }
  // The limits follow from the stored pair. 0.0001 is less than one thousandth and would leave a
  // zero numerator, 1e10 would need 10000000000000 thousandths, and 2147483648 is one above the
  // largest part accepted in a ratio. 4294967296 is 2 to the 32nd, which would wrap to zero if
  // narrowed to 32 bits before the check. A decimal may end in its point but not begin with it.
  for (const char* text : {"",       "30,0",         "30fps",        "+30",          "-30",
                           " 30",    "2997/100x",    "30/0",         "0/1",          "0",
                           "0.0001", "1e10",         ".5",           "0x1E",         "30/",
                           "/30",    "3000000000/1", "1/4294967296", "1/2147483648", "inf",
                           "nan"}) {
    EXPECT_FALSE(ParseFrameRate(text)) << text;
  }
}

TEST(ParseCommandLine, HelpAndVersionWin) {
  // The unknown option and the missing destination would each be a usage error by themselves; the
  // help request has to come out in spite of both.
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(Parse({"a", "--help", "--bogus"})));
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(Parse({"-h"})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"--version"})));
}

TEST(ParseCommandLine, InfoTakesFiles) {
  // With --info the last path is one more file to describe, not a destination, and options may
  // stand between the files.
  const InfoRequest info = std::get<InfoRequest>(Parse({"--info", "a.frm", "--json", "b.avi"}));
  EXPECT_TRUE(info.json);
  EXPECT_EQ(info.files, (std::vector<std::string>{"a.frm", "b.avi"}));
  EXPECT_FALSE(std::get<InfoRequest>(Parse({"--info", "a.frm"})).json);
  EXPECT_FALSE(info.records);
  EXPECT_TRUE(std::get<InfoRequest>(Parse({"--records", "--info", "a.frm"})).records);
}

TEST(ParseCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"in.frm"},
      {"--fps"},
      {"a", "b", "--type"},
      {"--type", "BAYER", "a", "b"},
      {"--fps", "30,0", "a", "b"},
      {"-x", "a", "b"},
      {"--no-flip=1", "a", "b"},
      {"--f", "a", "b"},  // --fps or --force
      {"-j", "0", "a", "b"},
      {"-j", "two", "a", "b"},
      {"--info"},
      {"-n", "--force", "a", "b"},
      {"--records", "a", "b"},  // an option of --info only
  };
  for (const std::vector<std::string>& arguments : wrong) {
    const CommandLine line = ParseCommandLine(arguments);
    // Must stop the test on failure, as the std::get that follows would throw on any other
    // alternative.
    ASSERT_TRUE(std::holds_alternative<UsageError>(line)) << testing::PrintToString(arguments);
    EXPECT_FALSE(std::get<UsageError>(line).problem.empty());
  }
}

TEST(ParseCommandLine, RefusedOptionsAreNamedAsWritten) {
  // The problem text names the one option at fault: a value after "=" is cut off, and of a cluster
  // only the bad letter is shown, so -qx and -xq both give -x. A shortening that was resolved is
  // reported by its full name, --ty as --type, but an ambiguous one as typed, followed by its
  // candidates. A short option lacking its value stays short.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus=1", "a", "b"}, "Unknown option: --bogus"},
      {{"-x", "a", "b"}, "Unknown option: -x"},
      {{"--force", "-qx", "a", "b"}, "Unknown option: -x"},
      {{"--force", "-xq", "a", "b"}, "Unknown option: -x"},
      {{"--f", "a", "b"}, "Ambiguous option: --f (--fps --force --follow)"},
      {{"--j=2", "a", "b"}, "Ambiguous option: --j (--jobs --json)"},
      {{"--no-flip=1", "a", "b"}, "--no-flip takes no value"},
      {{"--q=1", "a", "b"}, "--quiet takes no value"},
      {{"a", "b", "--jobs"}, "--jobs has no value"},
      {{"a", "b", "-j"}, "-j has no value"},
      {{"a", "b", "--ty"}, "--type has no value"},
      // --no-clobber made --no- ambiguous; --no stays --no-flip's.
      {{"--no-", "a", "b"}, "Ambiguous option: --no- (--no-flip --no-clobber)"},
      {{"--n", "a", "b"}, "Ambiguous option: --n (--no-flip --no-clobber)"},
      // --records made --re ... --record ambiguous; --record-n stays --record-numbers.
      {{"--re", "1-", "a", "b"}, "Ambiguous option: --re (--record-numbers --records)"},
      {{"--record=1-", "a", "b"}, "Ambiguous option: --record (--record-numbers --records)"},
      {{"--records", "a", "b"}, "Give --records with --info"},
  };
  for (const auto& [arguments, problem] : cases) {
    const CommandLine line = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(line)) << testing::PrintToString(arguments);
    EXPECT_EQ(std::get<UsageError>(line).problem, problem) << testing::PrintToString(arguments);
  }
}

namespace {

// Only "out" and "out/" count as directories here. The arguments must already parse as a
// conversion, otherwise std::get throws, so a UsageError returned from this helper comes from
// planning and not from parsing.
ConversionPlan Plan(std::vector<std::string> arguments) {
  return PlanConversions(std::get<ConvertRequest>(ParseCommandLine(arguments)),
                         [](const std::string& path) { return path == "out" || path == "out/"; });
}

}  // namespace

TEST(PlanConversions, ManySourcesIntoADirectory) {
  const ConversionPlan plan = Plan({"a.frm", "dir/B.FRM", "take.frm.old", "c.avi", "out/"});
  const auto& conversions = std::get<std::vector<Conversion>>(plan);
  ASSERT_EQ(conversions.size(), 4u);
  // The source's folder is dropped and its base name keeps its case. "take.frm.old" becomes
  // "take.avi": the name is cut at .frm, not at its last dot. The slash already ending "out/" is
  // not doubled.
  const char* outputs[] = {"out/a.avi", "out/B.avi", "out/take.avi", "out/c.frm"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(conversions[i].destination, outputs[i]);
  }
  // Each record's own type from FRM, UYVY into FRM.
  EXPECT_EQ(conversions[0].sourceKind, kFileKindFrm);
  // An empty picture type means that each record keeps its own.
  EXPECT_FALSE(conversions[0].pictureType);
  EXPECT_EQ(conversions[3].sourceKind, kFileKindAvi);
  EXPECT_EQ(conversions[3].pictureType, PictureType::kUyvy8);
}

TEST(PlanConversions, TypesByDirection) {
  // The list is taken by value because the plan is a temporary that ends with this statement.
  const auto forced =
      std::get<std::vector<Conversion>>(Plan({"--type", "uyvy-16", "a.frm", "b.avi"}));
  EXPECT_EQ(forced[0].pictureType, PictureType::kUyvy16);
  const auto listed = std::get<std::vector<Conversion>>(Plan({"--type", "yvyu", "a.frm", "b.avi"}));
  EXPECT_EQ(listed[0].pictureType, PictureType::kYvyu8);
  const auto written =
      std::get<std::vector<Conversion>>(Plan({"--type", "raw-12", "a.avi", "b.frm"}));
  EXPECT_EQ(written[0].pictureType, PictureType::kRaw12);
  const auto automatic =
      std::get<std::vector<Conversion>>(Plan({"--type", "auto", "a.frm", "b.avi"}));
  EXPECT_FALSE(automatic[0].pictureType);
  const auto ratio =
      std::get<std::vector<Conversion>>(Plan({"--fps", "30000/1001", "a.frm", "b.avi"}));
  EXPECT_EQ(ratio[0].frameRate, (FrameRate{30000, 1001}));

  // RGB-565 is a valid type name and passes the parser; planning refuses it because it cannot be
  // written into FRM.
  const ConversionPlan refused = Plan({"--type", "RGB-565", "a.avi", "b.frm"});
  const auto* unwritable = std::get_if<UsageError>(&refused);
  ASSERT_TRUE(unwritable);
  EXPECT_NE(unwritable->problem.find("RGB-565"), std::string::npos);
  // No type to write is wrong usage too, before any file is touched.
  for (const char* none : {"auto", "none"}) {
    const ConversionPlan untyped = Plan({"--type", none, "a.avi", "b.frm"});
    ASSERT_TRUE(std::holds_alternative<UsageError>(untyped)) << none;
    EXPECT_EQ(std::get<UsageError>(untyped).problem,
              "--type auto does not convert AVI to FRM: name the picture type to write");
  }
}

TEST(PlanConversions, WrongUsageBeforeAnythingRuns) {
  // Each row parses well and fails only when planned, with the exact text expected. Paths are
  // compared in a normalised form: b.avi would go to out/b.frm, which is recognised as the source
  // given as ./out/b.frm. That row has no --force, so the check against overwriting a source does
  // not depend on it.
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  } const cases[] = {
      {{"a.frm", "b.frm", "c.avi"}, "Several sources need an existing directory last: c.avi"},
      {{"x/cap.frm", "y/cap.FRM", "out"},
       "The destinations have one name: x/cap.frm and y/cap.FRM (out/cap.avi)"},
      {{"a.frm", "notes.txt", "out"},
       "notes.txt: The source file name is invalid: the name has neither a .frm nor an .avi "
       "extension"},
      {{"a.txt", "b.avi"},
       "a.txt: The source file name is invalid: the name has neither a .frm nor an .avi "
       "extension"},
      {{"a.frm", "b.frm"},
       "b.frm: The destination file's type is invalid: a name of the same kind as the source "
       "a.frm, FRM"},
      {{"a.avi", "b.frm.avi"},
       "b.frm.avi: The destination file's type is invalid: a name of the same kind as the source "
       "a.avi, AVI"},
      // With --force the first conversion would replace the second's source.
      {{"--force", "out/a.avi", "out/a.frm", "out"},
       "The destination is another source: out/a.frm, the destination of out/a.avi"},
      {{"./out/b.frm", "b.avi", "out/"},
       "The destination is another source: out/b.frm, the destination of b.avi"},
  };
  for (const Case& c : cases) {
    const ConversionPlan plan = Plan(c.arguments);
    const auto* error = std::get_if<UsageError>(&plan);
    ASSERT_TRUE(error) << testing::PrintToString(c.arguments);
    EXPECT_EQ(error->problem, c.problem);
  }
}

TEST(ParseCommandLine, FollowTakesAnOptionalTimeAndLeavesFoToForce) {
  // A bare --follow means 5 seconds. --fo and --for go to --force, so --fol is the shortest form
  // of --follow. In the row with "3", that word becomes the source path, and its missing extension
  // is no concern of the parser.
  const struct {
    std::vector<std::string> arguments;
    std::optional<int64_t> milliseconds;  // none: not followed
    bool force;
  } cases[] = {
      {{"--follow", "a.frm", "b.avi"}, 5000, false},
      {{"--follow=2.5", "a.frm", "b.avi"}, 2500, false},
      {{"--fol=0.001", "a.frm", "b.avi"}, 1, false},
      {{"--follow=86400", "a.frm", "b.avi"}, 86400000, false},
      // Without "=" the next word is a path, as getopt_long takes it.
      {{"--follow", "3", "b.avi"}, 5000, false},
      {{"--fo", "a.frm", "b.avi"}, std::nullopt, true},
      {{"--for", "a.frm", "b.avi"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.arguments);
    const auto& request = std::get<ConvertRequest>(line);
    ASSERT_EQ(request.options.follow.has_value(), c.milliseconds.has_value())
        << testing::PrintToString(c.arguments);
    if (c.milliseconds) EXPECT_EQ(request.options.follow->count(), *c.milliseconds);
    EXPECT_EQ(request.options.force, c.force);
  }
  // Times run from 1 millisecond to 86400 seconds, both ends included, so 0.0001 and 86400.5 fall
  // just outside. Unlike a frame rate, a time takes no exponent, and an empty value after "=" is
  // an error, not the default.
  for (const char* refused : {"--follow=0", "--follow=0.0001", "--follow=86400.5", "--follow=-1",
                              "--follow=1s", "--follow=", "--follow=1e3", "--follow=.5"}) {
    const CommandLine line = Parse({refused, "a.frm", "b.avi"});
    ASSERT_TRUE(std::holds_alternative<UsageError>(line)) << refused;
    EXPECT_TRUE(std::get<UsageError>(line).problem.starts_with("Invalid time for --follow: "))
        << refused;
  }
}

TEST(PlanConversions, StandardInputIsTheOneFrmSource) {
  const ConversionPlan fileOutput = Plan({"-", "cap.avi"});
  const auto& toFile = std::get<std::vector<Conversion>>(fileOutput);
  ASSERT_EQ(toFile.size(), 1u);
  EXPECT_EQ(toFile[0].sourceKind, kFileKindFrm);
  EXPECT_FALSE(toFile[0].toStandardOutput);
  const ConversionPlan pipeOutput = Plan({"--follow=1", "-", "-"});
  const auto& toPipe = std::get<std::vector<Conversion>>(pipeOutput);
  ASSERT_EQ(toPipe.size(), 1u);
  EXPECT_TRUE(toPipe[0].toStandardOutput);
  EXPECT_EQ(toPipe[0].follow, std::chrono::milliseconds(1000));
  // Refused in turn: a directory as destination for standard input, standard input beside another
  // source, FRM to FRM, since "-" counts as FRM, and following an AVI source.
  for (const std::vector<std::string>& refused :
       std::vector<std::vector<std::string>>{{"-", "out"}, {"-", "a.frm", "out"}, {"-", "x.frm"},
                                             {"--follow", "a.avi", "x.frm"}}) {
    EXPECT_TRUE(std::holds_alternative<UsageError>(Plan(refused)))
        << testing::PrintToString(refused);
  }
}

// The bar has 30 cells, filled by the rounded-down share and capped at full, so 1 of 7201 fills
// none and 12 of 10 fills all with no time left. Rate is frames over seconds, and the time left is
// what remains at that rate: 5 frames in 2 seconds make 2.5 fps, and the other 5 take 2 seconds.
// Below one second of timing neither is shown.
TEST(FormatProgress, BarCountsRateAndTimeLeft) {
  EXPECT_EQ(FormatProgress(0, 10, std::nullopt), "[------------------------------] 0/10");
  EXPECT_EQ(FormatProgress(5, 10, 0.5), "[###############---------------] 5/10");
  EXPECT_EQ(FormatProgress(5, 10, 2.0),
            "[###############---------------] 5/10  2.5 fps  0:00:02 left");
  EXPECT_EQ(FormatProgress(1, 7201, 1.0),
            "[------------------------------] 1/7201  1.0 fps  2:00:00 left");
  EXPECT_EQ(FormatProgress(12, 10, 2.0),
            "[##############################] 12/10  6.0 fps  0:00:00 left");
  // A total not known: frames, and the rate once a second is timed.
  EXPECT_EQ(FormatOpenProgress(0, std::nullopt), "0 frames");
  EXPECT_EQ(FormatOpenProgress(7, 0.5), "7 frames");
  EXPECT_EQ(FormatOpenProgress(75, 2.5), "75 frames  30.0 fps");
  // A batch: files done of all, frames, and time left judged by the files.
  EXPECT_EQ(FormatBatchProgress(0, 0, 8, 0, 0.2), "[------------------------------] file 0 of 8  0 frames");
  // Two of 8 files give 7.5 cells, cut to 7. Those two took 10 seconds, so the other six are
  // judged to need 30.
  EXPECT_EQ(FormatBatchProgress(2, 0, 8, 300, 10.0),
            "[#######-----------------------] file 2 of 8  300 frames  30.0 fps  0:00:30 left");
}

TEST(ParseFrameRange, BothEndsCountsAndOpenEnds) {
  using Measure = FrameRange::Measure;
  // Both ends belong to the range, so a count gives last = first + count - 1: 1000+101 ends at
  // 1100. A count of zero would end before it starts and is refused. In the last row the sum
  // reaches 2 to the 63rd, one past the largest signed 64-bit value, and must be refused, not
  // wrapped.
  const struct {
    const char* text;
    Measure measure;
    std::optional<FrameRange> range;
  } cases[] = {
      {"1000-1100", Measure::kPosition, FrameRange{Measure::kPosition, 1000, 1100}},
      {"1000+101", Measure::kPosition, FrameRange{Measure::kPosition, 1000, 1100}},
      {"0-0", Measure::kPosition, FrameRange{Measure::kPosition, 0, 0}},
      {"7-", Measure::kPosition, FrameRange{Measure::kPosition, 7, std::nullopt}},
      {"5-9", Measure::kFrameNumber, FrameRange{Measure::kFrameNumber, 5, 9}},
      {"5+2", Measure::kFrameNumber, std::nullopt},  // a count only of positions
      {"9-5", Measure::kPosition, std::nullopt},
      {"3+0", Measure::kPosition, std::nullopt},
      {"-5", Measure::kPosition, std::nullopt},
      {"5", Measure::kPosition, std::nullopt},
      {"a-b", Measure::kPosition, std::nullopt},
      {"1-2-3", Measure::kPosition, std::nullopt},
      {"1+9223372036854775807", Measure::kPosition, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<FrameRange> range = ParseFrameRange(c.text, c.measure);
    ASSERT_EQ(range.has_value(), c.range.has_value()) << c.text;
    // A refused row has no fields to compare. The assertion above has made sure that both sides
    // agree on this, so the expected range may be dereferenced below.
    if (!range) continue;
    EXPECT_EQ(range->measure, c.range->measure) << c.text;
    EXPECT_EQ(range->first, c.range->first) << c.text;
    EXPECT_EQ(range->last, c.range->last) << c.text;
  }
  // Options keep their abbreviations: --fo is --force, --ra the new --range.
  const CommandLine line = ParseCommandLine(std::vector<std::string>{
      "--fo", "--ra", "2+3", "a.frm", "b.avi"});
  ASSERT_TRUE(std::holds_alternative<ConvertRequest>(line));
  const ConvertOptions& options = std::get<ConvertRequest>(line).options;
  EXPECT_TRUE(options.force);
  ASSERT_TRUE(options.range);
  // 2+3 covers positions 2, 3 and 4.
  EXPECT_EQ(options.range->last, 4);
  // A range by position and one by record number cannot be given together.
  EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine(std::vector<std::string>{
      "--range", "1-2", "--record-numbers", "1-2", "a.frm", "b.avi"})));
}
