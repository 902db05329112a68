/*
 * Runs a list of conversions in forked children and folds what they report into one tally, one
 * progress line and one exit status. The parent forks until `jobs` children run, then polls their
 * pipes; the text read gathers in each child's entry until whole lines can be parsed. The end of a
 * pipe leads to waitpid and the final accounting, which frees a place for the next fork. A child
 * must send its report before it exits, since a pipe that ends without one counts as a failure.
 */
#include "tools/torvex-convert/batch.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "convert/run_texts.h"
#include "tools/torvex-convert/error_line.h"
#include "tools/torvex-convert/interruption.h"
#include "tools/torvex-convert/progress_display.h"
#include "tools/torvex-convert/shown_name.h"
#include "tools/torvex-convert/user_language.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a child tells through its pipe, one line each: "p DONE TOTAL" for
// its frame counter, then "END FRAMES BYTES AGAIN" for its report.
void SendLine(int pipe, const char* text, int length) {
  // write may take only part of the text, so the loop goes on from where it stopped, and tries
  // again when a signal came before any byte was written.
  for (int written = 0; written < length;) {
    const ssize_t n = ::write(pipe, text + written, static_cast<std::size_t>(length - written));
    if (n < 0 && errno == EINTR) continue;
    // Any other error gives up without a message; the parent counts a child whose report never
    // arrives as failed.
    if (n <= 0) return;
    written += static_cast<int>(n);
  }
}

void SendProgress(int pipe, uint64_t done, uint64_t total) {
  // Two 64-bit counters have at most 20 digits each, so the longest line takes 45 bytes with its
  // ending zero and is never cut.
  char text[64];
  const int length = std::snprintf(text, sizeof text, "p %llu %llu\n",
                                   static_cast<unsigned long long>(done),
                                   static_cast<unsigned long long>(total));
  SendLine(pipe, text, length);
}

void SendReport(int pipe, const ConversionReport& report) {
  char text[96];
  const int length = std::snprintf(text, sizeof text, "%c %llu %llu %d\n",
                                   static_cast<char>(report.end),
                                   static_cast<unsigned long long>(report.frames),
                                   static_cast<unsigned long long>(report.bytes),
                                   report.convertedAgain ? 1 : 0);
  SendLine(pipe, text, length);
}

// The parent's record of one running conversion, kept in `running` under its process id.
// `conversion` points into the caller's vector, which must stay unchanged until the batch ends.
struct Child {
  const Conversion* conversion = nullptr;
  int reportPipe = -1;  // read end
  std::string pending;  // the start of a line not yet whole
  uint64_t done = 0;    // its frame counter
  uint64_t total = 0;
  // Stays empty when the child ends before its report arrives, which `ended` treats as a failure.
  std::optional<ConversionReport> report;
};

// Takes the whole lines of `child.pending`, calling `counted` after each
// frame counter.
void TakeLines(Child& child, const std::function<void()>& counted) {
  // A read can stop in the middle of a line: "p 3 1" waits in `pending` until "0\n" follows, and
  // only then counts as 3 of 10.
  for (std::size_t at; (at = child.pending.find('\n')) != std::string::npos;) {
    const std::string line = child.pending.substr(0, at);
    child.pending.erase(0, at + 1);
    unsigned long long first = 0;
    unsigned long long second = 0;
    // The counter form is tried first, so no End value may be the letter 'p': its report would be
    // taken for a counter.
    if (std::sscanf(line.c_str(), "p %llu %llu", &first, &second) == 2) {
      child.done = first;
      child.total = second;
      counted();
      continue;
    }
    char end = 0;
    int again = 0;
    if (std::sscanf(line.c_str(), "%c %llu %llu %d", &end, &first, &second, &again) != 4) continue;
    ConversionReport report;
    report.end = static_cast<ConversionReport::End>(end);
    report.frames = first;
    report.bytes = second;
    report.convertedAgain = again != 0;
    child.report = report;
  }
}

// Sums over the finished children; showProgress adds the frames of the running ones itself.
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
             const BatchRun& run) {
  // Waiting returns at a signal, so that it reaches every running child.
  CatchInterruptions(false);
  const Clock::time_point started = Clock::now();
  std::map<pid_t, Child> running;
  Tally tally;
  bool allConverted = true;
  // Set once the signal has been passed on, so that later interruptions of poll do not send it to
  // the children again.
  bool forwarded = false;
  ProgressDisplay progress(console.terminal);
  const auto showProgress = [&] {
    if (!console.progress) return;
    // The files running count by the part of their frames done.
    double part = 0;
    uint64_t frames = tally.frames;
    for (const auto& [pid, child] : running) {
      // The cap keeps a counter that runs past its total from weighing more than one file: 30 of
      // 40 adds 0.75, 50 of 40 adds 1. A total of 0 adds nothing and is never divided by.
      if (child.total > 0) part += static_cast<double>(std::min(child.done, child.total)) / child.total;
      frames += child.done;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    progress.ShowBatch(tally.Done(), part, conversions.size(), frames, seconds);
  };
  // Books a finished child. With a report, the report alone decides the outcome; the wait status
  // serves only to name the signal when there is none, and `why` stays empty if the child exited
  // by itself.
  const auto ended = [&](const Child& child, int status) {
    const Conversion& conversion = *child.conversion;
    if (!child.report) {
      progress.Clear();
      const std::string why = WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "";
      ErrorLine(kConvertProgram, ShownName(conversion.source) + ": " +
                                     Format(Localized(RunText::kNotConverted), {why}));
      allConverted = false;
      ++tally.failed;
      return;
    }
    const ConversionReport& report = *child.report;
    tally.frames += report.frames;
    tally.bytes += report.bytes;
    if (report.convertedAgain) {
      tally.convertedAgain += (tally.convertedAgain.empty() ? "" : " ") +
                              ShownName(conversion.destination);
    }
    switch (report.end) {
      case ConversionReport::End::kConverted:
        ++tally.converted;
        break;
      case ConversionReport::End::kSkipped:
        ++tally.skipped;
        break;
      // Counts among the failed in the summary but leaves allConverted alone; after an
      // interruption the exit status comes from the signal instead.
      case ConversionReport::End::kStopped:
        ++tally.failed;
        break;
      case ConversionReport::End::kFailed:
        ++tally.failed;
        allConverted = false;
        break;
    }
  };
  // Reads what the children tell until one of them has ended.
  const auto waitForOne = [&] {
    for (;;) {
      std::vector<pollfd> pipes;
      for (const auto& [pid, child] : running) pipes.push_back({child.reportPipe, POLLIN, 0});
      if (::poll(pipes.data(), pipes.size(), -1) < 0) {
        if (errno != EINTR) return;
        if (InterruptingSignal() != 0 && !forwarded) {
          for (const auto& [child, unused] : running) ::kill(child, InterruptingSignal());
          forwarded = true;
        }
        continue;
      }
      for (auto at = running.begin(); at != running.end();) {
        Child& child = at->second;
        const auto polled = std::find_if(pipes.begin(), pipes.end(), [&](const pollfd& p) {
          return p.fd == child.reportPipe;
        });
        // revents can also hold POLLHUP, which poll reports unasked, so a pipe closed by its child
        // is read here until it gives 0 bytes.
        if (polled == pipes.end() || polled->revents == 0) {
          ++at;
          continue;
        }
        char text[4096];
        const ssize_t n = ::read(child.reportPipe, text, sizeof text);
        if (n < 0 && errno == EINTR) {
          ++at;
          continue;
        }
        if (n > 0) {
          child.pending.append(text, static_cast<std::size_t>(n));
          TakeLines(child, showProgress);
          ++at;
          continue;
        }
        // The pipe's end: the child has finished.
        ::close(child.reportPipe);
        int status = 0;
        // A signal can interrupt waitpid too; without the retry the child would not be reaped and
        // `status` would stay 0.
        while (::waitpid(at->first, &status, 0) < 0 && errno == EINTR) {
        }
        ended(child, status);
        // The erase comes before the next progress line, or the child's frames would count twice,
        // in the tally and in its own counter. It also ends the use of `at`, hence the return.
        running.erase(at);
        showProgress();
        return;
      }
    }
  };
  // `jobs` must be at least 1: with 0 the wait below would come before any child exists to end it.
  for (const Conversion& conversion : conversions) {
    while (running.size() >= jobs) waitForOne();
    if (InterruptingSignal() != 0) break;
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
      ErrorLine(kConvertProgram, ShownName(conversion.source) + ": " + std::strerror(errno));
      allConverted = false;
      ++tally.failed;
      continue;
    }
    // Each side closes the pipe end it does not use. The parent sees the pipe's end only when no
    // process holds the write end, so its own copy must be gone before the next fork could pass it
    // on.
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      // `running` is the child's copy here, so closing these leaves the parent's own descriptors
      // open.
      for (const auto& [other, running] : running) ::close(running.reportPipe);
      CatchInterruptions(true);
      ConversionReport report;
      const int status = run(conversion, report, [&](uint64_t done, uint64_t total) {
        SendProgress(pipeEnds[1], done, total);
      });
      // _exit does not flush stdio buffers, so this is the last chance for the child's messages.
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
  // A caught signal decides the exit status even when some files failed as well.
  if (InterruptingSignal() != 0) return InterruptedExitStatus(InterruptingSignal());
  return allConverted ? 0 : 1;
}
