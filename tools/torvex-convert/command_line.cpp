#include "tools/torvex-convert/command_line.h"

#include <optional>
#include <vector>

#include "frame/picture_type.h"

namespace {

// The dialog's list entries name the types; "none" is no selection.
std::optional<int32_t> SelectionForType(std::string_view name) {
  if (name == "none") return -1;
  for (std::size_t i = 0; i < kPictureTypeList.size(); ++i) {
    if (kPictureTypeList[i].text == name) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
  ConvertRequest request;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
      paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const auto value = [&]() -> std::optional<std::string> {
      if (equals != std::string::npos) return argument.substr(equals + 1);
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (name == "--help" && equals == std::string::npos) return HelpRequest{};
    if (name == "--version" && equals == std::string::npos) return VersionRequest{};
    if (name == "--no-flip" && equals == std::string::npos) {
      request.flipVertical = 0;
    } else if (name == "--force" && equals == std::string::npos) {
      request.force = true;
    } else if (name == "--fps") {
      const std::optional<std::string> rate = value();
      if (!rate) return UsageError{"--fps にフレームレートがありません"};
      request.frameRateText = *rate;
    } else if (name == "--type") {
      const std::optional<std::string> type = value();
      if (!type) return UsageError{"--type にピクチャタイプがありません"};
      const std::optional<int32_t> selection = SelectionForType(*type);
      if (!selection) return UsageError{"不明なピクチャタイプです: " + *type};
      request.pictureSelection = *selection;
    } else {
      return UsageError{"不明なオプションです: " + argument};
    }
  }
  if (paths.size() != 2) return UsageError{"変換元と変換先のファイルを 1 つずつ指定して下さい"};
  request.source = paths[0];
  request.destination = paths[1];
  return request;
}

std::string UsageHint() {
  return "使い方: torvex-convert [--no-flip] [--fps RATE] [--type TYPE] [--force] SOURCE "
         "DESTINATION\n"
         "詳しくは torvex-convert --help を参照して下さい\n";
}

std::string HelpText() {
  return "使い方: torvex-convert [オプション] SOURCE DESTINATION\n"
         "FRM ファイルと AVI ファイルを相互に変換します。向きはファイル名で決まります\n"
         "(\".frm\" を含む名前は FRM、\".avi\" を含む名前は AVI)。\n"
         "\n"
         "  --no-flip      上下反転しない (既定: 反転する)\n"
         "  --fps RATE     AVI のフレームレート (既定: 30.0)\n"
         "  --type TYPE    ピクチャタイプ: UYVY YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU none\n"
         "                 (既定: UYVY; none は選択なし: FRM→AVI では各フレームのタイプで読む)\n"
         "  --force        既存の変換先ファイルを上書きする\n"
         "  --help         この説明を表示して終了する\n"
         "  --version      バージョンを表示して終了する\n"
         "\n"
         "終了ステータス: 0 正常終了、1 変換エラー、2 使い方の誤り\n";
}
