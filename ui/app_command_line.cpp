/*
 * Turns the arguments into one of four outcomes: the dialog with its paths, the help, the version
 * or wrong usage. The first option read decides and ends the scan; without one, what is left
 * becomes the paths. The scan works through getopt's global variables, so two must not run at the
 * same time.
 */
#include "ui/app_command_line.h"

#include <getopt.h>

const std::string_view kAppHelp =
    "使い方: torvex [オプション] [SOURCE [DESTINATION]]\n"
    "FRM ファイルと非圧縮 AVI ファイルを相互に変換するダイアログを開きます。\n"
    "SOURCE と DESTINATION はパス欄に入り、変換は「変換」で始まります。\n"
    "SOURCE だけのときは、隣に他方の種類の名前が変換先として提案されます。\n"
    "\n"
    "  -h, --help       この説明を表示して終了する\n"
    "  --version        バージョンを表示して終了する\n"
    "  --               これ以降の引数はファイル名とする\n"
    "\n"
    "画面 (DISPLAY、WAYLAND_DISPLAY または QT_QPA_PLATFORM) が必要です。\n"
    "画面なしの変換は torvex-convert で行えます。\n"
    "終了ステータス: 0 ダイアログを閉じた、1 画面がない、2 使い方の誤り\n";

const std::string_view kAppUsageHint = "詳しくは torvex --help を参照して下さい\n";

namespace {

// 256 is above any character's value, so --version cannot be mistaken for a short option.
enum Option : int { kHelpOption = 'h', kVersionOption = 256 };

}  // namespace

AppCommandLine ParseAppCommandLine(int argc, char** argv) {
  static constexpr option kLongOptions[] = {
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  // Keeps getopt from printing its own message; the caller gets the reason in WrongUsage.
  opterr = 0;
  optind = 0;  // a fresh scan
  for (;;) {
    const int c = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kHelpOption:
        return ShowTheHelp{};
      case kVersionOption:
        return ShowTheVersion{};
      default: {
        // A short option unknown inside a group ("-xh") is named by itself;
        // a long one by its word, which getopt has moved past.
        const bool shortOption = optopt > 0 && optopt < 256 && optopt != kHelpOption;
        // --help=x leaves 'h' in optopt and --version=x leaves 256, so both are named by the whole
        // word.
        const std::string word =
            shortOption ? std::string{'-', static_cast<char>(optopt)} : argv[optind - 1];
        return WrongUsage{"不明なオプションです: " + word};
      }
    }
  }
  return OpenTheDialog{std::vector<std::string>(argv + optind, argv + argc)};
}
