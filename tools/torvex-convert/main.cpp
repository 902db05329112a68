// Conversion between FRM and AVI files from the command line, with the
// dialog's runs: one file, or many into a folder, several at once.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/run_setup.h"
#include "convert/run_texts.h"
#include "convert/worker_pool.h"

#include "res/version_info.h"
#include "tools/torvex-convert/batch.h"
#include "tools/torvex-convert/command_line.h"
#include "tools/torvex-convert/conversion_plan.h"
#include "tools/torvex-convert/error_line.h"
#include "tools/torvex-convert/file_info.h"
#include "tools/torvex-convert/interruption.h"
#include "tools/torvex-convert/run_conversion.h"
#include "tools/torvex-convert/user_language.h"

namespace {

// Prints the problem and a hint on usage, and gives 2, the exit status for wrong usage. It serves
// both arguments that do not parse and a plan that cannot be made from them.
int UsageFailure(const UsageError& error) {
  ErrorLine(kConvertProgram, error.problem);
  ErrorLine(kConvertProgram, Format(Localized(RunText::kUsageHint), {kConvertProgram}));
  return 2;
}

// The error_code overload does not throw: a path that is missing or cannot be examined counts as
// no folder.
bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Plans all conversions before the first one runs, so a request that cannot be planned converts
// nothing. A destination that is an existing folder makes a batch; otherwise the plan's first
// conversion is run alone.
int Convert(const ConvertRequest& request) {
  const ConversionPlan plan = PlanConversions(request, IsDirectory);
  if (const auto* error = std::get_if<UsageError>(&plan)) return UsageFailure(*error);
  const auto& conversions = std::get<std::vector<Conversion>>(plan);
  const bool batch = IsDirectory(request.destination);
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  RunConsole console;
  console.force = request.options.force;
  console.noClobber = request.options.noClobber;
  console.quiet = request.options.quiet;
  console.json = request.options.json;
  // Only a single run draws its own line. The runs of a batch would overwrite each other's, so
  // they report their frames to the batch instead.
  console.progress = !batch && terminal;
  // The cores shared out among the jobs that run at once.
  if (request.options.jobs > 1) {
    // Integer division, held to at least 1: 8 cores for 3 jobs give 2 workers each, before the
    // upper limit applies. 4 cores for 6 jobs give 1, as does a hardware_concurrency of 0, which
    // means unknown.
    console.workers =
        std::clamp(std::thread::hardware_concurrency() / request.options.jobs, 1u, kMaxRunWorkers);
  }
  if (!batch) {
    CatchInterruptions(true);
    ConversionReport report;
    return RunConversion(conversions.front(), console, report);
  }
  BatchConsole batchConsole;
  batchConsole.progress = terminal;
  batchConsole.summary = !request.options.quiet;
  return RunBatch(conversions, request.options.jobs, batchConsole,
                  [&](const Conversion& conversion, ConversionReport& report,
                      const FrameProgress& progress) {
                    // Each conversion gets its own copy, because the progress callback differs
                    // from one to the next while the other settings are shared.
                    RunConsole child = console;
                    if (terminal) child.frameProgress = progress;
                    return RunConversion(conversion, child, report);
                  });
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit then fails with EFBIG and ends the run
  // as a full disk does, instead of killing the process mid-record.
  std::signal(SIGXFSZ, SIG_IGN);
  SetUpRuns({});
  // Comes before the arguments are parsed, because a usage failure is already worded through
  // Localized.
  UseTheUsersLanguage();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine line = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&line)) return UsageFailure(*error);
  if (std::holds_alternative<HelpRequest>(line)) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (std::holds_alternative<VersionRequest>(line)) {
    std::printf("torvex-convert %s\n", kVersionText);
    return 0;
  }
  if (const auto* info = std::get_if<InfoRequest>(&line)) return PrintFileInfo(*info);
  // The last kind of command line left: std::get would throw for one that is not handled above.
  return Convert(std::get<ConvertRequest>(line));
}
