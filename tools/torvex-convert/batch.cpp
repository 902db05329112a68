#include "tools/torvex-convert/batch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include "convert/run_texts.h"
#include "tools/torvex-convert/error_line.h"
#include "tools/torvex-convert/interruption.h"
#include "tools/torvex-convert/progress_display.h"
#include "tools/torvex-convert/shown_name.h"
#include "tools/torvex-convert/user_language.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  const Conversion* conversion = nullptr;
  int reportPipe = -1;  // read end
};

// The report as the child writes it: "END FRAMES BYTES AGAIN".
void SendReport(int pipe, const ConversionReport& report) {
  char text[96];
  const int length = std::snprintf(text, sizeof text, "%c %llu %llu %d\n",
                                   static_cast<char>(report.end),
                                   static_cast<unsigned long long>(report.frames),
                                   static_cast<unsigned long long>(report.bytes),
                                   report.convertedAgain ? 1 : 0);
  if (::write(pipe, text, static_cast<std::size_t>(length)) < 0) return;
}

std::optional<ConversionReport> ReceiveReport(int pipe) {
  char text[96] = {};
  std::size_t got = 0;
  while (got + 1 < sizeof text) {
    const ssize_t n = ::read(pipe, text + got, sizeof text - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  char end = 0;
  unsigned long long frames = 0;
  unsigned long long bytes = 0;
  int again = 0;
  if (std::sscanf(text, "%c %llu %llu %d", &end, &frames, &bytes, &again) != 4) return std::nullopt;
  ConversionReport report;
  report.end = static_cast<ConversionReport::End>(end);
  report.frames = frames;
  report.bytes = bytes;
  report.convertedAgain = again != 0;
  return report;
}

struct Tally {
  uint64_t converted = 0;
  uint64_t failed = 0;
  uint64_t skipped = 0;
  uint64_t frames = 0;
  uint64_t bytes = 0;
  std::string convertedAgain;  // the outputs, shown

  uint64_t Done() const { return converted + failed + skipped; }
};

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

int RunBatch(const std::vector<Conversion>& conversions, unsigned jobs, const BatchConsole& console,
             const std::function<int(const Conversion&, ConversionReport&)>& run) {
  // Waiting returns at a signal, so that it reaches every running child.
  CatchInterruptions(false);
  const Clock::time_point started = Clock::now();
  std::map<pid_t, Child> running;
  Tally tally;
  bool allConverted = true;
  bool forwarded = false;
  ProgressDisplay progress(stderr);
  const auto showProgress = [&] {
    if (!console.progress) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    progress.ShowBatch(tally.Done(), conversions.size(), tally.frames, seconds);
  };
  const auto waitForOne = [&] {
    int status = 0;
    pid_t pid = -1;
    while ((pid = ::waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
      if (InterruptingSignal() == 0 || forwarded) continue;
      for (const auto& [child, unused] : running) ::kill(child, InterruptingSignal());
      forwarded = true;
    }
    const auto found = running.find(pid);
    if (found == running.end()) return;
    const Conversion& conversion = *found->second.conversion;
    const std::optional<ConversionReport> report = ReceiveReport(found->second.reportPipe);
    ::close(found->second.reportPipe);
    running.erase(found);
    if (!report) {
      progress.Clear();
      const std::string why = WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "";
      ErrorLine(kConvertProgram, ShownName(conversion.source) + ": " +
                                     Format(Localized(RunText::kNotConverted), {why}));
      allConverted = false;
      ++tally.failed;
      showProgress();
      return;
    }
    tally.frames += report->frames;
    tally.bytes += report->bytes;
    if (report->convertedAgain) {
      tally.convertedAgain += (tally.convertedAgain.empty() ? "" : " ") +
                              ShownName(conversion.destination);
    }
    switch (report->end) {
      case ConversionReport::End::kConverted:
        ++tally.converted;
        break;
      case ConversionReport::End::kSkipped:
        ++tally.skipped;
        break;
      case ConversionReport::End::kStopped:
        ++tally.failed;
        break;
      case ConversionReport::End::kFailed:
        ++tally.failed;
        allConverted = false;
        break;
    }
    showProgress();
  };
  for (const Conversion& conversion : conversions) {
    while (running.size() >= jobs) waitForOne();
    if (InterruptingSignal() != 0) break;
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
      ErrorLine(kConvertProgram, ShownName(conversion.source) + ": " + std::strerror(errno));
      allConverted = false;
      ++tally.failed;
      continue;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      for (const auto& [other, running] : running) ::close(running.reportPipe);
      CatchInterruptions(true);
      ConversionReport report;
      const int status = run(conversion, report);
      std::fflush(stdout);
      std::fflush(stderr);
      SendReport(pipeEnds[1], report);
      ::_exit(status);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
      ErrorLine(kConvertProgram, ShownName(conversion.source) + ": " + std::strerror(errno));
      ::close(pipeEnds[0]);
      allConverted = false;
      ++tally.failed;
      continue;
    }
    running.emplace(child, Child{&conversion, pipeEnds[0]});
  }
  while (!running.empty()) waitForOne();
  progress.Clear();
  if (console.summary) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    ErrorLine(kConvertProgram,
              Format(Localized(RunText::kSummary),
                     {std::to_string(tally.converted), std::to_string(tally.failed),
                      std::to_string(tally.skipped), std::to_string(tally.frames),
                      std::to_string(tally.bytes), Seconds(seconds)}));
    if (!tally.convertedAgain.empty()) {
      ErrorLine(kConvertProgram, Format(Localized(RunText::kConvertedAgain), {tally.convertedAgain}));
    }
  }
  if (InterruptingSignal() != 0) return InterruptedExitStatus(InterruptingSignal());
  return allConverted ? 0 : 1;
}
