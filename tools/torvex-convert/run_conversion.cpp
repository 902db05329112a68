#include "tools/torvex-convert/run_conversion.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/no_status.h"
#include "platform/file/exceptions.h"
#include "platform/message/message_box.h"
#include "tools/torvex-convert/failure_detail.h"
#include "tools/torvex-convert/free_space.h"
#include "tools/torvex-convert/interruption.h"
#include "tools/torvex-convert/progress_display.h"
#include "tools/torvex-convert/shown_name.h"

namespace {

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

// Without --force no existing file is replaced.
bool MayWrite(const std::string& path, bool force) {
  if (force || !Exists(path)) return true;
  AfxMessageBox("変換先ファイルが既に存在します: " + ShownName(path) +
                    "（上書きするには --force を指定して下さい）",
                MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void PrintLine(std::FILE* stream, const std::string& line) {
  std::fprintf(stream, "%s\n", line.c_str());
  std::fflush(stream);
}

// A warning for frames of the AVI stream that are not wholly their own.
void WarnOfFrames(const std::string& source, const RunReport::NotedFrames& frames,
                  const std::string& what) {
  if (frames.count == 0) return;
  PrintLine(stderr, "torvex-convert: 警告: " + ShownName(source) + ": " +
                        std::to_string(frames.count) + what + " (位置 " +
                        std::to_string(frames.first) + "〜" + std::to_string(frames.last) + ")");
}

// Result lines on standard output, warnings on standard error.
void PrintReport(const Conversion& conversion, const RunReport& report, bool quiet) {
  if (!quiet) {
    for (const RunReport::Output& output : report.outputs) {
      PrintLine(conversion.streamed ? stderr : stdout,
                (conversion.streamed ? "-" : ShownName(output.path)) + ": " +
                    std::to_string(output.frames) + " フレーム");
    }
  }
  const std::string source = ShownName(conversion.settings.sourcePath);
  if (report.framesCompletedWithBlack > 0) {
    PrintLine(stderr, "torvex-convert: 警告: " + source + ": " +
                          std::to_string(report.framesCompletedWithBlack) +
                          " フレームはレコードのデータが足りず、残りを黒にしました");
  }
  if (conversion.settings.sourceKind == kFileKindAvi) {
    WarnOfFrames(source, report.damagedFrames,
                 " フレームは壊れたチャンクから絵が得られず、前のフレームを繰り返しました");
    WarnOfFrames(source, report.shortFrames,
                 " フレームはチャンクのデータが足りず、残りを黒にしました");
  }
  if (const std::optional<FrmLeftOutRecord>& first = report.firstLeftOut) {
    PrintLine(stderr, "torvex-convert: 警告: " + source + ": " +
                          std::to_string(report.recordsLeftOut) +
                          " レコードはヘッダーの大きさにデータが足りず、変換しませんでした (最初は"
                          "レコード " +
                          std::to_string(first->record) + "、バイト位置 " +
                          std::to_string(first->offset) + ": " + std::to_string(first->width) +
                          "x" + std::to_string(first->height) + " に " +
                          std::to_string(first->needed) + " バイト要るところ " +
                          std::to_string(first->held) + " バイト)");
  }
  if (report.framesRepeated > 0) {
    PrintLine(stderr, "torvex-convert: 警告: " + source + ": " +
                          std::to_string(report.framesRepeated) +
                          " レコードは読めないピクチャタイプのため、前のフレームを繰り返しました");
  }
}

}  // namespace

int RunConversion(const Conversion& conversion, const RunConsole& console) {
  const ConversionSettings& settings = conversion.settings;
  if (conversion.streamed && ::isatty(STDOUT_FILENO) == 1) {
    PrintLine(stderr, "torvex-convert: 標準出力が端末です: AVI はパイプかファイルへ向けて下さい");
    return 2;
  }
  ProgressDisplay progress(stderr);
  NoStatus noStatus;
  StatusDisplay& status = console.progress ? static_cast<StatusDisplay&>(progress) : noStatus;
  RunReport report;
  SetMessageBoxHandler([&](const std::string& text, unsigned) {
    progress.Clear();
    PrintLine(stderr, text);
    const std::string detail = report.cause
                                   ? ShownName(report.cause->path) + ": " + report.cause->text
                                   : FailureDetail(text, conversion, report);
    if (!detail.empty()) PrintLine(stderr, "torvex-convert: " + detail);
    return IDOK;
  });
  RunHooks hooks;
  hooks.pictureType = conversion.decodeAs;
  hooks.frameRateScale = conversion.frameRateScale;
  hooks.stopRequested = [] { return InterruptingSignal() != 0; };
  hooks.report = &report;
  hooks.workers = console.workers;
  hooks.streamed = conversion.streamed;
  hooks.keepExisting = !console.force && !conversion.streamed;
  if (!conversion.streamed) {
    hooks.approveSize = [&](const std::string& path, uint64_t bytes) {
      const std::optional<std::string> lack = LackOfSpace(path, bytes);
      if (lack) PrintLine(stderr, "torvex-convert: " + ShownName(path) + ": " + *lack);
      return !lack;
    };
  }
  bool finished = false;
  try {
    if (settings.sourceKind == kFileKindFrm) {
      FrmToAviOptions options;
      if (!conversion.streamed) {
        options.approveOutput = [&](const std::string& path) {
          return MayWrite(path, console.force);
        };
      }
      finished = ConvertFrmToAvi(settings, status, options, hooks);
    } else {
      finished = MayWrite(settings.destinationPath, console.force) &&
                 ConvertAviToFrm(settings, status, hooks);
    }
    progress.Clear();
  } catch (const CException& exception) {
    progress.Clear();
    PrintLine(stderr, exception.GetErrorMessage());
    const auto* file = dynamic_cast<const CFileException*>(&exception);
    if (file != nullptr && file->m_lOsError > 0) {
      PrintLine(stderr, "torvex-convert: " + ShownName(file->m_strFileName) + ": " +
                            std::strerror(static_cast<int>(file->m_lOsError)));
    }
    return 1;
  }
  if (finished || report.stopped) PrintReport(conversion, report, console.quiet);
  if (report.stopped) {
    PrintLine(stderr, "torvex-convert: " + ShownName(settings.sourcePath) + ": 変換を中断しました");
    return InterruptedExitStatus(InterruptingSignal());
  }
  return finished ? 0 : 1;
}
