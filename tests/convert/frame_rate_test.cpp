/*
 * Checks a table of texts against the frame rates in thousandths expected from them.
 */
#include "convert/frame_rate.h"

#include <gtest/gtest.h>

TEST(FrameRateMilliFromText, AtofTimesThousandTruncated) {
  struct Case {
    const char* text;
    uint32_t milli;
  } const cases[] = {
      {"30.0", 30000},
      {"29.97", 29970},
      {"30fps", 30000},
      {"  25", 25000},
      {"1.001", 1000},
      {"", 0},
      {"fps", 0},
      {"-30", 4294937296u},
      {"2147483.647", 2147483647},
      {"2147483.648", 0},
      {"-2147483.648", 2147483648u},
      {"1e300", 0},
      {"inf", 0},
      {"nan", 0},
      {"0x1E", 0},
      {" -0X10", 0},
      {"0", 0},
  };
  // A negative rate wraps: -30 gives 4294967296 - 30000 = 4294937296. Thousandths outside the
  // signed 32-bit range give 0.
  for (const Case& c : cases) EXPECT_EQ(FrameRateMilliFromText(c.text), c.milli) << c.text;
}
