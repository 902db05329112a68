#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What the dialog program's command line asks for: the dialog, with up to
// two paths to fill in (further ones are not used), the help, the version,
// or nothing, for wrong usage.
struct OpenTheDialog {
  std::vector<std::string> paths;
};
struct ShowTheHelp {};
struct ShowTheVersion {};
struct WrongUsage {
  std::string reason;
};
using AppCommandLine = std::variant<OpenTheDialog, ShowTheHelp, ShowTheVersion, WrongUsage>;

// Options parsed with getopt_long (abbreviations, "--" and the permutation
// of options and paths included); argv may be permuted.
AppCommandLine ParseAppCommandLine(int argc, char** argv);

extern const std::string_view kAppHelp;
// One line for wrong usage, after the reason.
extern const std::string_view kAppUsageHint;
