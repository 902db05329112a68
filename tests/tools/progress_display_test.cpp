/*
 * Checks the progress line drawn on a terminal, for one conversion and for a batch, by drawing
 * into a temporary file and reading the bytes back. Since a redraw adds an erase sequence and a
 * new line of text, the file keeps the whole history of what was shown, and the tests compare that
 * history. The first drives a ProgressDisplay call by call; the second has RunBatch draw from the
 * frames that a callback reports without converting anything.
 */
#include "tools/torvex-convert/progress_display.h"

#include <gtest/gtest.h>

#include "tools/torvex-convert/batch.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Returns all that was written so far, from the start. The rewind is also what C requires between
// writing and reading one stream, and reading to the end leaves the position where later output is
// appended. c is an int so that EOF differs from a byte of 255.
std::string Written(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

}  // namespace

TEST(ProgressDisplay, DrawsTheCounterAgainstTheTotalOnceThereIsOne) {
  const std::string erase = "\r\033[K";
  // The bar has 30 places, rounded down: 6 of 8 is 22.5, so 22 are filled. The second total is one
  // more than a signed 32-bit integer holds.
  const struct {
    int64_t frame;
    int64_t total;
    std::string line;
  } cases[] = {
      {6, 8, "[######################--------] 6/8"},
      {0, 2147483648, "[------------------------------] 0/2147483648"},
      // Not known in advance: the frames alone.
      {6, -1, "6 frames"},
  };
  for (const auto& c : cases) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
      // The inner block ends the display before its file is closed.
      ProgressDisplay progress(terminal);
      progress.ShowPhase(RunPhase::kAnalysingFrm);
      progress.ShowPhase(RunPhase::kConvertingAviToFrm);
      progress.ShowTypeName("UYVY-8");
      progress.ShowFrameCounter(c.frame);  // no total yet: nothing drawn
      EXPECT_EQ(Written(terminal), "");
      // The total brings out the counter given earlier: frame 6 is drawn now without being told
      // again.
      progress.ShowTotal(c.total);
      EXPECT_EQ(Written(terminal), erase + c.line);
      progress.Clear();
      EXPECT_EQ(Written(terminal), erase + c.line + erase);
    }
    std::fclose(terminal);
  }
}

// A batch's line moves with every frame its children tell, not only when a
// file ends: two files of four frames, one at a time.
TEST(ProgressDisplay, ABatchLineFollowsTheFramesOfTheFileRunning) {
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  const std::vector<Conversion> conversions(2);
  BatchConsole console;
  console.progress = true;
  console.summary = false;
  console.terminal = terminal;
  const int status = RunBatch(
      conversions, 1, console,
      [](const Conversion&, ConversionReport& report, const FrameProgress& progress) {
        // Four calls and the end of the file give five lines a file. The bar runs over both files,
        // so frame 1 fills 30 / 8, or 3 places. The line with 4 frames comes twice: at the end of
        // the first file and at frame 0 of the second.
        for (uint64_t frame = 0; frame < 4; ++frame) progress(frame, 4);
        report.end = ConversionReport::End::kConverted;
        report.frames = 4;
        return 0;
      });
  EXPECT_EQ(status, 0);
  const std::string written = Written(terminal);
  std::fclose(terminal);
  std::vector<std::string> lines;
  // Cuts the output at the four-byte erase sequences. The last piece has no '\r' after it, and
  // substr then stops at the end of the text.
  for (std::size_t at = 0; (at = written.find("\r\033[K", at)) != std::string::npos;) {
    at += 4;
    lines.push_back(written.substr(at, written.find('\r', at) - at));
  }
  // Each line's start, before a rate that a slow machine may add.
  const std::vector<std::string> expected = {
      "[------------------------------] file 0 of 2  0 frames",
      "[###---------------------------] file 0 of 2  1 frames",
      "[#######-----------------------] file 0 of 2  2 frames",
      "[###########-------------------] file 0 of 2  3 frames",
      "[###############---------------] file 1 of 2  4 frames",
      "[###############---------------] file 1 of 2  4 frames",
      "[##################------------] file 1 of 2  5 frames",
      "[######################--------] file 1 of 2  6 frames",
      "[##########################----] file 1 of 2  7 frames",
      "[##############################] file 2 of 2  8 frames",
      "",  // cleared at the end
  };
  ASSERT_EQ(lines.size(), expected.size()) << written;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with(expected[i])) << i << ": " << lines[i];
  }
}
