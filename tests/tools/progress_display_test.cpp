#include "tools/torvex-convert/progress_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Written(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

}  // namespace

TEST(ProgressDisplay, DrawsTheCounterAgainstTheTotalOnceThereIsOne) {
  const std::string erase = "\r\033[K";
  const struct {
    int64_t frame;
    int64_t total;
    std::string line;
  } cases[] = {
      {6, 8, "[######################--------] 6/8"},
      {0, 2147483648, "[------------------------------] 0/2147483648"},
  };
  for (const auto& c : cases) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
      ProgressDisplay progress(terminal);
      progress.ShowPhase(RunPhase::kAnalysingFrm);
      progress.ShowPhase(RunPhase::kConvertingAviToFrm);
      progress.ShowTypeName("UYVY-8");
      progress.ShowFrameCounter(c.frame);  // no total yet: nothing drawn
      EXPECT_EQ(Written(terminal), "");
      progress.ShowTotal(c.total);
      EXPECT_EQ(Written(terminal), erase + c.line);
      progress.Clear();
      EXPECT_EQ(Written(terminal), erase + c.line + erase);
    }
    std::fclose(terminal);
  }
}
