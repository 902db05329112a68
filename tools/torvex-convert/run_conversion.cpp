#include "tools/torvex-convert/run_conversion.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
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

void PrintLine(std::FILE* stream, const std::string& line) {
  std::fprintf(stream, "%s\n", line.c_str());
  std::fflush(stream);
}

// The run on the console: progress on a terminal, each failure's message
// with a line naming the file and the cause, refusals of what would replace
// a file or not fit.
class ConsoleObserver : public RunObserver {
 public:
  ConsoleObserver(const Conversion& conversion, const RunConsole& console)
      : conversion_(conversion), console_(console), progress_(stderr) {}

  void ShowPhase(RunPhase phase) override {
    if (console_.progress) progress_.ShowPhase(phase);
  }
  void ShowTotal(int64_t frames) override {
    if (console_.progress) progress_.ShowTotal(frames);
  }
  void ShowFrameCounter(int64_t frame) override {
    if (console_.progress) progress_.ShowFrameCounter(frame);
  }
  bool StopRequested() override { return InterruptingSignal() != 0; }
  bool ApproveOutput(const std::string& path) override {
    return conversion_.toStandardOutput || MayWrite(path);
  }
  bool ApproveSize(const std::string& path, uint64_t bytes) override {
    if (conversion_.toStandardOutput) return true;
    const std::optional<std::string> lack = LackOfSpace(path, bytes);
    if (lack) PrintLine(stderr, "torvex-convert: " + ShownName(path) + ": " + *lack);
    return !lack;
  }
  void Failed(const RunFailure& failure) override {
    progress_.Clear();
    PrintLine(stderr, RunFailureText(failure));
    if (!failure.cause.empty()) {
      PrintLine(stderr, "torvex-convert: " + ShownName(failure.file) + ": " + failure.cause);
    }
  }

  // Without --force no existing file is replaced.
  bool MayWrite(const std::string& path) {
    if (console_.force || !Exists(path)) return true;
    progress_.Clear();
    PrintLine(stderr, Format(Shown(RunText::kDestinationExists), {ShownName(path)}));
    return false;
  }
  void ClearProgress() { progress_.Clear(); }

 private:
  const Conversion& conversion_;
  const RunConsole& console_;
  ProgressDisplay progress_;
};

// Result lines on standard output, warnings on standard error.
void PrintResult(const Conversion& conversion, const RunResult& result, bool quiet) {
  if (!quiet) {
    for (const RunResult::Output& output : result.outputs) {
      PrintLine(conversion.toStandardOutput ? stderr : stdout,
                Format(Shown(RunText::kFramesWritten),
                       {conversion.toStandardOutput ? "-" : ShownName(output.path),
                        std::to_string(output.frames)}));
    }
  }
  const std::string source = ShownName(conversion.source);
  for (const RunWarningKind kind :
       {RunWarningKind::kCompletedWithBlack, RunWarningKind::kDamagedChunk,
        RunWarningKind::kShortChunk, RunWarningKind::kLeftOutRecord,
        RunWarningKind::kUndecodableType}) {
    const RunWarningCount& count = result.Warnings(kind);
    if (count.count == 0) continue;
    std::string line;
    if (kind == RunWarningKind::kLeftOutRecord) {
      const FrmLeftOutRecord& first = *result.firstLeftOut;
      line = Format(Shown(kind),
                    {source, std::to_string(count.count), std::to_string(first.record),
                     std::to_string(first.offset), std::to_string(first.width),
                     std::to_string(first.height), std::to_string(first.needed),
                     std::to_string(first.held)});
    } else {
      line = Format(Shown(kind), {source, std::to_string(count.count),
                                  std::to_string(count.first), std::to_string(count.last)});
    }
    PrintLine(stderr, "torvex-convert: " + line);
  }
}

FrmToAviJob FrmToAviJobOf(const Conversion& conversion, const RunConsole& console) {
  FrmToAviJob job;
  job.source = conversion.source;
  job.destination = conversion.destination;
  job.toStandardOutput = conversion.toStandardOutput;
  job.pictureType = conversion.pictureType;
  job.mosaic = conversion.mosaic;
  job.frameRate = conversion.frameRate;
  job.range = conversion.range;
  job.flipVertical = conversion.flipVertical;
  // The check and the creation are one step.
  if (!console.force && !conversion.toStandardOutput) job.existing = ExistingDestination::kRefuse;
  job.workers = console.workers;
  return job;
}

AviToFrmJob AviToFrmJobOf(const Conversion& conversion, const RunConsole& console) {
  AviToFrmJob job;
  job.source = conversion.source;
  job.destination = conversion.destination;
  job.pictureType = conversion.pictureType;
  if (conversion.mosaic) job.mosaic = conversion.mosaic->pattern;
  job.range = conversion.range;
  job.flipVertical = conversion.flipVertical;
  if (!console.force) job.existing = ExistingDestination::kRefuse;
  job.workers = console.workers;
  return job;
}

bool IsFrameworkReport(const RunFailure& failure) {
  return failure.what == RunMessage::kFileReport || failure.what == RunMessage::kMemoryReport;
}

}  // namespace

int RunConversion(const Conversion& conversion, const RunConsole& console) {
  if (conversion.toStandardOutput && ::isatty(STDOUT_FILENO) == 1) {
    PrintLine(stderr, "torvex-convert: " + std::string(Shown(RunText::kStandardOutputIsTerminal)));
    return 2;
  }
  ConsoleObserver observer(conversion, console);
  RunResult result;
  if (conversion.sourceKind == kFileKindFrm) {
    result = ConvertFrmToAvi(FrmToAviJobOf(conversion, console), observer);
  } else if (observer.MayWrite(conversion.destination)) {
    result = ConvertAviToFrm(AviToFrmJobOf(conversion, console), observer);
  } else {
    result.refused = true;
  }
  observer.ClearProgress();
  if (!result.failures.empty() && IsFrameworkReport(result.failures.back())) return 1;
  // A range outside the source's frames is wrong usage.
  if (!result.failures.empty() && result.failures.back().what == RunMessage::kFrameRange) return 2;
  if (result.Finished() || result.stopped) PrintResult(conversion, result, console.quiet);
  if (result.stopped) {
    PrintLine(stderr, "torvex-convert: " +
                          Format(Shown(RunText::kInterrupted), {ShownName(conversion.source)}));
    return InterruptedExitStatus(InterruptingSignal());
  }
  return result.Finished() ? 0 : 1;
}
