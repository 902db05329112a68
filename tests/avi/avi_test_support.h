#pragma once

// Shared pieces of the AVI tests: a temporary folder per test and frames with a
// recognisable pattern.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/bitmap24.h"
#include "platform/avi/avi_file_services.h"
#include "tests/support/avi_files.h"
#include "tests/support/avi_stream_format.h"
#include "tests/support/file_bytes.h"
#include "tests/support/riff_builder.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

using torvex_test::AppendHeaderList;
using torvex_test::AppendStandardIndexHead;
using torvex_test::Format24;
using torvex_test::InfoHeaderBytes;
using torvex_test::Quote;
using torvex_test::ReadAvi;
using torvex_test::ReadBack;
using torvex_test::ReadBytes;
using torvex_test::RiffBuilder;
using torvex_test::SketchStream;
using torvex_test::SuperIndexBytes;
using torvex_test::SuperIndexEntry;
using torvex_test::VideoHeader;
using torvex_test::VideoStreamInfo;
using torvex_test::WriteAvi;
using torvex_test::WriteBytes;

class AviTempDir : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.Path(name); }
  // Runs a shell command with its errors in a file of the folder; the wait
  // status.
  int Run(const std::string& command, std::string* output, std::string* errors) const;

  torvex_test::TempDir dir_;
};

// A bottom-up 24-bit frame of width x height with padded rows, different for
// every `seed`.
std::vector<uint8_t> PatternFrame24(int width, int height, uint32_t seed);
// Bottom-up rows padded to 4 bytes to top-down tight rows (ffmpeg's bgr24).
std::vector<uint8_t> ToTopDownTight(const std::vector<uint8_t>& dib, int width, int height);
