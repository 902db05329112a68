/*
 * Runs shell commands for the AVI tests, keeping their errors apart from their output, and makes
 * and converts the 24-bit frames they compare.
 */
#include "tests/avi/avi_test_support.h"

#include <random>

int AviTempDir::Run(const std::string& command, std::string* output, std::string* errors) const {
  // The file is reused, so it holds the errors of the latest command only.
  const std::string err = PathOf("command.err");
  int status = 0;
  const std::string out = torvex_test::RunCommand(command + " 2>" + Quote(err), &status);
  const auto errBytes = ReadBytes(err);
  if (output != nullptr) *output = out;
  if (errors != nullptr) errors->assign(errBytes.begin(), errBytes.end());
  return status;
}

std::vector<uint8_t> ToTopDownTight(const std::vector<uint8_t>& dib, int width, int height) {
  std::vector<uint8_t> raw;
  for (int y = height - 1; y >= 0; --y) {
    // At width 7 the stride is 24, and copying 21 bytes drops the 3 of padding.
    const uint8_t* row = dib.data() + y * Bitmap24Stride(width);
    raw.insert(raw.end(), row, row + 3 * width);
  }
  return raw;
}

std::vector<uint8_t> PatternFrame24(int width, int height, uint32_t seed) {
  std::vector<uint8_t> frame(Bitmap24Stride(width) * height);
  // The same seed gives the same frame; padding bytes stay 0.
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 3 * width; ++x) {
      frame[y * Bitmap24Stride(width) + x] = static_cast<uint8_t>(random());
    }
  }
  return frame;
}
