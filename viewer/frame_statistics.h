#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "viewer/capture.h"

struct HistogramChannel {
  std::string_view name;         // "Y", "U", "V", "R", "G", "B"; "" for grey samples
  std::vector<uint64_t> counts;  // one a value, 2^bits of them
};

// Counts of the frame's values: an FRM record's raw samples at their own
// depth (Y of every pixel and U, V of every pair; the grey sample; the
// RGB-565 fields), else the decoded B, G and R.
std::vector<HistogramChannel> HistogramOf(const LoadedFrame& frame);

// A luma waveform: for each of `columns` bands of pixel columns, how many
// pixels have each luma 0..255; counts[column * 256 + luma]. The luma is
// the raw Y of a 4:2:2 record, else (299 R + 587 G + 114 B) / 1000 of the
// decoded pixel.
struct Waveform {
  std::size_t columns = 0;
  std::vector<uint32_t> counts;
};
Waveform WaveformOf(const LoadedFrame& frame, std::size_t columns);
