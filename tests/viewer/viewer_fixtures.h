#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/frm_records.h"
#include "viewer/capture.h"

namespace torvex_test {

// A record of `type` at width x height, its bytes counting up from `seed`
// in steps of 37 (mod 256), with the header's frame number.
FrmRecord PatternRecord(int32_t type, int32_t width, int32_t height, int32_t frameNumber,
                        uint8_t seed);

// Records 10, 11, 12 of UYVY-8 4x2, then 15 (a gap), 16 as RAW-10 6x3
// (size and type change), 17 as RGB-565 6x3 (type change) and 18 as RAW-8
// 6x3 whose data is cut short by the end of the file.
std::vector<uint8_t> GappedCapture();

// Opens `path` and waits for the walk to end; fails the test without one.
std::unique_ptr<Capture> OpenWalked(const std::string& path);

}  // namespace torvex_test
