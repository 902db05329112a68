/*
 * Words progress lines and keeps one of them up to date on a terminal. The Format functions are
 * pure: they turn counts and seconds into text. A run's ShowTotal and ShowFrameCounter store their
 * figures and go through Update, which starts the clock, and Draw, which limits the pace, to
 * Write. ShowBatch goes straight to Write with figures its caller has timed. Write and Clear share
 * shown_, which tells whether a line is on the screen.
 */
#include "tools/torvex-convert/progress_display.h"

#include <algorithm>
#include <cmath>

#include "tools/torvex-convert/user_language.h"

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string HoursMinutesSeconds(double seconds) {
  // Rounded up, so that 0.2 seconds left show as 0:00:01 and not as nothing; 3725 seconds give
  // 1:02:05.
  const auto total = static_cast<long long>(std::ceil(seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

std::string Bar(uint64_t done, uint64_t total) {
  const uint64_t shown = std::min(done, total);
  // Rounds down: 45 of 60 fill 45 * 30 / 60 = 22 places. A total of 0 gives an empty bar instead
  // of a division by zero, and the capped count keeps the number of dashes from going negative.
  const int filled = total == 0 ? 0 : static_cast<int>(shown * kBarWidth / total);
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
}

}  // namespace

std::string FormatBatchProgress(uint64_t filesDone, double part, uint64_t files, uint64_t frames,
                                double seconds) {
  // The bar in thirtieths of the files, the running ones by their part.
  const double done = std::min(static_cast<double>(filesDone) + part, static_cast<double>(files));
  // 2 files done and a part of 0.5 out of 10 files give 2.5 * 30 / 10, cut to 7 thirtieths.
  const auto thirtieths = files == 0 ? 0 : static_cast<uint64_t>(done * kBarWidth / files);
  std::string line = Bar(thirtieths, kBarWidth) +
                     Format(Localized(RunText::kBatchProgress),
                            {std::to_string(filesDone), std::to_string(files)}) +
                     "  " + std::to_string(frames) + " frames";
  if (seconds >= 1.0 && done > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f fps  ", static_cast<double>(frames) / seconds);
    // The time per file so far, times the files left: 2.5 of 10 files in 20 seconds leave 8 * 7.5
    // = 60 seconds.
    const double left = seconds / done * (static_cast<double>(files) - done);
    line += text + Format(Localized(RunText::kTimeLeft), {HoursMinutesSeconds(left)});
  }
  return line;
}

std::string FormatProgress(uint64_t done, uint64_t total, std::optional<double> seconds) {
  // Capped for the time left only: if done passed total, the unsigned total - done would wrap to a
  // huge number. The text still shows done as it is.
  const uint64_t shown = std::min(done, total);
  std::string line = Bar(done, total) + std::to_string(done) + "/" + std::to_string(total);
  if (seconds && *seconds >= 1.0 && done > 0) {
    const double rate = static_cast<double>(done) / *seconds;
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f fps  ", rate);
    line += text + Format(Localized(RunText::kTimeLeft),
                          {HoursMinutesSeconds(static_cast<double>(total - shown) / rate)});
  }
  return line;
}

std::string FormatOpenProgress(uint64_t done, std::optional<double> seconds) {
  std::string line = std::to_string(done) + " frames";
  if (seconds && *seconds >= 1.0 && done > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f fps", static_cast<double>(done) / *seconds);
    line += text;
  }
  return line;
}

void ProgressDisplay::ShowPhase(RunPhase phase) {
  // This phase leaves the figures alone. Any other zeroes them, which keeps Update from drawing
  // until ShowTotal brings a new total.
  if (phase == RunPhase::kAnalysingFrm) return;
  done_ = 0;
  total_ = 0;
  open_ = false;
}

void ProgressDisplay::ShowTotal(int64_t frames) {
  open_ = frames < 0;
  total_ = open_ ? 0 : static_cast<uint64_t>(frames);
  Update();
}

void ProgressDisplay::ShowFrameCounter(int64_t frame) {
  done_ = static_cast<uint64_t>(frame);
  Update();
}

void ProgressDisplay::Update() {
  if (total_ == 0 && !open_) return;
  // The clock starts with the first figures to show, not at construction, so earlier preparation
  // does not lower the rate. Draw relies on started_ being set here.
  if (!started_) started_ = Clock::now();
  Draw();
}

void ProgressDisplay::Draw() {
  const Clock::time_point now = Clock::now();
  // The first line appears at once, as does the first after Clear; later ones wait until the
  // interval has passed.
  if (shown_ && now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - *started_).count();
  Write(open_ ? FormatOpenProgress(done_, seconds) : FormatProgress(done_, total_, seconds));
}

void ProgressDisplay::ShowBatch(uint64_t filesDone, double part, uint64_t files, uint64_t frames,
                                double seconds) {
  // Written on each call without Draw's interval, so the caller sets the pace.
  Write(FormatBatchProgress(filesDone, part, files, frames, seconds));
}

void ProgressDisplay::Write(const std::string& line) {
  // Returns to the first column and erases to the end of the line, so a shorter text leaves no
  // remains of a longer one. Without a newline the text may stay in the buffer, hence the flush.
  std::fprintf(terminal_, "\r\033[K%s", line.c_str());
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressDisplay::Clear() {
  // Without a line on the screen nothing is written, so callers may clear before any message, and
  // no escape codes reach a stream that had no progress.
  if (!shown_) return;
  std::fprintf(terminal_, "\r\033[K");
  std::fflush(terminal_);
  shown_ = false;
}
