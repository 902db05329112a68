#pragma once

// Whole AVI files written and read back through the AVI file services.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/avi/avi_file_services.h"

namespace torvex_test {

// Writes one stream of `frames`, its length set to their count; true when
// every call succeeded.
bool WriteAvi(const std::string& path, AVISTREAMINFOA info, const BITMAPINFOHEADER& format,
              const std::vector<std::vector<uint8_t>>& frames);
// Writes `frames` as bottom-up 24-bit frames of width x height at
// rateMilli / 1000 frames a second.
bool WriteAvi(const std::string& path, int width, int height, uint32_t rateMilli,
              const std::vector<std::vector<uint8_t>>& frames);

// The frames of a stream read back through the layer, without their DIB
// header and colour table; ok is false on any failure.
struct ReadBack {
  bool ok = false;
  AVISTREAMINFOA info;
  BITMAPINFOHEADER header;
  int64_t start = 0;
  std::vector<std::vector<uint8_t>> frames;
  // Positions delivered with an earlier picture, their chunk giving none.
  std::vector<int64_t> damaged;
};
// Reads stream `streamIndex` among those of `streamType` (0: of any type).
ReadBack ReadAvi(const std::string& path, uint32_t streamType = streamtypeVIDEO,
                 int32_t streamIndex = 0);

}  // namespace torvex_test
