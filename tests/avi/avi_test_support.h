#pragma once

// Shared pieces of the AVI tests: a temporary folder per test, frames with a
// recognisable pattern, and whole files written through our writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/avi/avi_file_services.h"

class AviTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Runs a shell command with its output and errors in files of the folder;
  // the exit status.
  int Run(const std::string& command, std::string* output, std::string* errors) const;

  std::filesystem::path dir_;
};

// A bottom-up 24-bit frame of width x height with padded rows, different for
// every `seed`.
std::vector<uint8_t> PatternFrame24(int width, int height, uint32_t seed);
std::size_t Stride24(int width);
// Bottom-up rows padded to 4 bytes to top-down tight rows (ffmpeg's bgr24).
std::vector<uint8_t> ToTopDownTight(const std::vector<uint8_t>& dib, int width, int height);

// `text` quoted for the shell.
std::string Quote(const std::string& text);

AVISTREAMINFOA VideoStreamInfo(int width, int height, uint32_t rateMilli);
BITMAPINFOHEADER Format24(int width, int height);

// Writes `frames` through the layer; true when every call succeeded.
bool WriteAvi(const std::string& path, int width, int height, uint32_t rateMilli,
              const std::vector<std::vector<uint8_t>>& frames);

// The frames of the first video stream read back through the layer, without
// their DIB header; empty on any failure.
struct ReadBack {
  bool ok = false;
  BITMAPINFOHEADER header;
  int32_t start = 0;
  std::vector<std::vector<uint8_t>> frames;
};
ReadBack ReadAvi(const std::string& path, uint32_t streamType = streamtypeVIDEO,
                 int32_t streamIndex = 0);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
