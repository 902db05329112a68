// Batch conversion between FRM and AVI files with the dialog's rules and runs.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/avi_to_frm.h"
#include "convert/conversion_checks.h"
#include "convert/file_kind.h"
#include "convert/frame_rate.h"
#include "convert/frm_to_avi.h"
#include "platform/file/exceptions.h"
#include "platform/message/message_box.h"
#include "res/version_info.h"
#include "tools/torvex-convert/command_line.h"
#include "tools/torvex-convert/progress_display.h"

namespace {

class NoStatus : public StatusDisplay {
 public:
  void ShowPhase(RunPhase) override {}
  void ShowTypeName(std::string_view) override {}
  void ShowTotal(int64_t) override {}
  void ShowFrameCounter(int64_t) override {}
};

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

// Without --force no existing file is replaced.
bool MayWrite(const std::string& path, bool force) {
  if (force || !Exists(path)) return true;
  AfxMessageBox(
      "変換先ファイルが既に存在します: " + path + "（上書きするには --force を指定して下さい）",
      MB_OK | MB_ICONEXCLAMATION);
  return false;
}

int Convert(const ConvertRequest& request) {
  ConversionSettings settings;
  settings.sourcePath = request.source;
  settings.destinationPath = request.destination;
  settings.sourceKind = FileKindOfPath(request.source);
  settings.destinationKind = FileKindOfPath(request.destination);
  settings.flipVertical = request.flipVertical;
  settings.frameRateMilli = FrameRateMilliFromText(request.frameRateText);
  settings.pictureSelection = request.pictureSelection;
  if (const auto problem = CheckFileKinds(settings.sourceKind, settings.destinationKind)) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(problem->size()), problem->data());
    return 2;
  }

  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  ProgressDisplay progress(stderr);
  NoStatus quiet;
  StatusDisplay& status = terminal ? static_cast<StatusDisplay&>(progress) : quiet;
  SetMessageBoxHandler([&](const std::string& text, unsigned) {
    progress.Clear();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    return IDOK;
  });
  try {
    bool finished = false;
    if (settings.sourceKind == kFileKindFrm) {
      FrmToAviOptions options;
      options.approveOutput = [&](const std::string& path) {
        return MayWrite(path, request.force);
      };
      finished = ConvertFrmToAvi(settings, status, options);
    } else {
      finished =
          MayWrite(settings.destinationPath, request.force) && ConvertAviToFrm(settings, status);
    }
    progress.Clear();
    return finished ? 0 : 1;
  } catch (const CException& exception) {
    progress.Clear();
    std::fprintf(stderr, "%s\n", exception.GetErrorMessage().c_str());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine line = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&line)) {
    std::fprintf(stderr, "torvex-convert: %s\n%s", error->problem.c_str(), UsageHint().c_str());
    return 2;
  }
  if (std::holds_alternative<HelpRequest>(line)) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (std::holds_alternative<VersionRequest>(line)) {
    std::printf("torvex-convert %s\n", kVersionText);
    return 0;
  }
  return Convert(std::get<ConvertRequest>(line));
}
