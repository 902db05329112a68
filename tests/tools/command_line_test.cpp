#include "tools/torvex-convert/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/torvex-convert/progress_display.h"

namespace {

CommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

}  // namespace

TEST(ParseCommandLine, DefaultsAreTheDialogs) {
  const CommandLine line = Parse({"in.frm", "out.avi"});
  const auto& request = std::get<ConvertRequest>(line);
  EXPECT_EQ(request.flipVertical, 1);
  EXPECT_EQ(request.frameRateText, "30.0");
  EXPECT_EQ(request.pictureSelection, 0);
  EXPECT_FALSE(request.force);
  EXPECT_EQ(request.source, "in.frm");
  EXPECT_EQ(request.destination, "out.avi");
}

TEST(ParseCommandLine, OptionsInAnyOrder) {
  const CommandLine line =
      Parse({"--type", "RAW-10", "in.avi", "--no-flip", "--fps=29.97", "--force", "out.frm"});
  const auto& request = std::get<ConvertRequest>(line);
  EXPECT_EQ(request.flipVertical, 0);
  EXPECT_EQ(request.frameRateText, "29.97");
  EXPECT_EQ(request.pictureSelection, 3);
  EXPECT_TRUE(request.force);
  EXPECT_EQ(request.source, "in.avi");
  EXPECT_EQ(request.destination, "out.frm");

  const std::pair<const char*, int32_t> types[] = {{"UYVY", 0},   {"YUY2", 1}, {"RAW-8", 2},
                                                   {"RAW-12", 4}, {"VYUY", 5}, {"YVYU", 6},
                                                   {"none", -1}};
  for (const auto& [name, selection] : types) {
    EXPECT_EQ(
        std::get<ConvertRequest>(Parse({"--type=" + std::string(name), "a", "b"})).pictureSelection,
        selection)
        << name;
  }
  const CommandLine ended = Parse({"--", "--in.frm", "-"});
  const auto& dashed = std::get<ConvertRequest>(ended);
  EXPECT_EQ(dashed.source, "--in.frm");
  EXPECT_EQ(dashed.destination, "-");
}

TEST(ParseCommandLine, HelpAndVersionWin) {
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(Parse({"a", "--help", "--bogus"})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"--version"})));
}

TEST(ParseCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"in.frm"},
      {"a", "b", "c"},
      {"--fps"},
      {"a", "b", "--type"},
      {"--type", "uyvy", "a", "b"},
      {"--type", "UYVY-8", "a", "b"},
      {"-x", "a", "b"},
      {"--no-flip=1", "a", "b"},
  };
  for (const std::vector<std::string>& arguments : wrong) {
    const CommandLine line = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(line)) << testing::PrintToString(arguments);
    EXPECT_FALSE(std::get<UsageError>(line).problem.empty());
  }
}

TEST(FormatProgress, BarCountsRateAndTimeLeft) {
  EXPECT_EQ(FormatProgress(0, 10, std::nullopt), "[------------------------------] 0/10");
  EXPECT_EQ(FormatProgress(5, 10, 0.5), "[###############---------------] 5/10");
  EXPECT_EQ(FormatProgress(5, 10, 2.0),
            "[###############---------------] 5/10  2.5 fps  残り 0:00:02");
  EXPECT_EQ(FormatProgress(1, 7201, 1.0),
            "[------------------------------] 1/7201  1.0 fps  残り 2:00:00");
  EXPECT_EQ(FormatProgress(12, 10, 2.0),
            "[##############################] 12/10  6.0 fps  残り 0:00:00");
}
