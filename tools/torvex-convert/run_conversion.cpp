#include "tools/torvex-convert/run_conversion.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "platform/file/exceptions.h"
#include "platform/message/message_box.h"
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

}  // namespace

int RunConversion(const Conversion& conversion, const RunConsole& console) {
  const ConversionSettings& settings = conversion.settings;
  ProgressDisplay progress(stderr);
  NoStatus noStatus;
  StatusDisplay& status = console.progress ? static_cast<StatusDisplay&>(progress) : noStatus;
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
        return MayWrite(path, console.force);
      };
      RunHooks hooks;
      hooks.pictureType = conversion.decodeAs;
      hooks.frameRateScale = conversion.frameRateScale;
      finished = ConvertFrmToAvi(settings, status, options, hooks);
    } else {
      finished =
          MayWrite(settings.destinationPath, console.force) && ConvertAviToFrm(settings, status);
    }
    progress.Clear();
    return finished ? 0 : 1;
  } catch (const CException& exception) {
    progress.Clear();
    std::fprintf(stderr, "%s\n", exception.GetErrorMessage().c_str());
    return 1;
  }
}
