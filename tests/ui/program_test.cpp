// The dialog program as a command: what it does before any window, with no
// display at hand.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "res/version_info.h"
#include "tests/ui/ui_test_support.h"

namespace {

using torvex_test::Quote;

// What one run of the program leaves behind. exit is -1 when the process did not end by itself, so
// a crash cannot pass for the 0, 1 or 2 the tests expect.
struct Outcome {
  int exit;
  std::string out;
  std::string err;
};

// Runs torvex with `arguments` where no display is set.
Outcome RunWithoutDisplay(const std::string& arguments) {
  // Holds the error text and is removed on return, so the file is read back before that.
  ui_test::TempDir dir;
  int status = -1;
  const std::string err = dir.Path("err.txt");
  Outcome outcome;
  // Unsetting all three variables keeps a developer's own desktop from lending its display. The
  // arguments go in unquoted for the shell to split: "a.frm --help" becomes two.
  outcome.out = ui_test::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                        Quote(TORVEX_PATH) + " " + arguments + " 2>" + Quote(err),
                                    &status);
  outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> bytes = ui_test::ReadBytes(err);
  outcome.err.assign(bytes.begin(), bytes.end());
  return outcome;
}

TEST(Program, HelpAndVersionPrintAndEndWithoutADisplay) {
  // An unambiguous beginning of a long option is enough, and an option still counts after a path.
  for (const char* help : {"--help", "-h", "--he", "a.frm --help"}) {
    const Outcome outcome = RunWithoutDisplay(help);
    EXPECT_EQ(outcome.exit, 0) << help;
    EXPECT_TRUE(outcome.out.starts_with("使い方: torvex [オプション] [SOURCE [DESTINATION]]\n"))
        << help;
    EXPECT_NE(outcome.out.find("--version"), std::string::npos) << help;
    EXPECT_EQ(outcome.err, "") << help;
  }
  for (const char* version : {"--version", "--vers"}) {
    const Outcome outcome = RunWithoutDisplay(version);
    EXPECT_EQ(outcome.exit, 0) << version;
    EXPECT_EQ(outcome.out, std::string("torvex ") + kVersionText + "\n") << version;
    EXPECT_EQ(outcome.err, "") << version;
  }
}

TEST(Program, UnknownOptionsAreWrongUsageNamedOnStandardError) {
  const std::string hint = "詳しくは torvex --help を参照して下さい\n";
  struct Case {
    const char* arguments;
    const char* named;
  };
  // Short options are read letter by letter and the first unknown one is named: "-xh" stops at -x
  // before -h could print the help, and "-platform" fails at its p.
  for (const Case& c : {Case{"--bogus", "--bogus"}, Case{"-x a.frm", "-x"}, Case{"-xh", "-x"},
                        Case{"--help=yes", "--help=yes"}, Case{"-platform offscreen", "-p"}}) {
    const Outcome outcome = RunWithoutDisplay(c.arguments);
    EXPECT_EQ(outcome.exit, 2) << c.arguments;
    EXPECT_EQ(outcome.out, "") << c.arguments;
    EXPECT_EQ(outcome.err, std::string("torvex: 不明なオプションです: ") + c.named + "\n" + hint)
        << c.arguments;
  }
}

// Paths ("--" ends the options) need the dialog, which needs a display.
TEST(Program, WithoutADisplayOneLineAndExitStatus1) {
  // After "--" the text --help is a path, so this ends with status 1 instead of printing the help
  // with 0.
  for (const char* arguments : {"", "a.frm b.avi", "-- --help"}) {
    const Outcome outcome = RunWithoutDisplay(arguments);
    EXPECT_EQ(outcome.exit, 1) << arguments;
    EXPECT_EQ(outcome.out, "") << arguments;
    EXPECT_EQ(outcome.err,
              "torvex: ダイアログを開く画面がありません (DISPLAY、WAYLAND_DISPLAY、"
              "QT_QPA_PLATFORM のどれも設定されていません)\n")
        << arguments;
  }
}

}  // namespace
