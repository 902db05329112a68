#pragma once

#include <cstdint>
#include <vector>

#include "frame/frm_frame_header.h"

namespace torvex_test {

struct FrmRecord {
  FrmFrameHeader header;
  std::vector<uint8_t> data;
};

// A RAW-8 record of width x height grey samples in file row order.
FrmRecord Raw8Record(int32_t width, int32_t height, const std::vector<uint8_t>& samples);
// The records one after another, as an FRM file holds them.
std::vector<uint8_t> FrmBytes(const std::vector<FrmRecord>& records);
// The headers of the whole records in `bytes`, each found after the data of
// the one before.
std::vector<FrmFrameHeader> FrmHeaders(const std::vector<uint8_t>& bytes);

}  // namespace torvex_test
