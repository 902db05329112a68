#pragma once

// Where the chunks of each stream lie, from the legacy index ('idx1'), the
// OpenDML indexes ('indx', 'ix##') or a scan of the 'movi' lists.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/avi/avi_file_layout.h"
#include "platform/avi/input_file.h"

struct AviIndexEntry {
  uint64_t offset = 0;  // of the chunk's data
  uint32_t size = 0;
  bool keyFrame = true;
};

using AviStreamIndex = std::vector<AviIndexEntry>;

// The stream a chunk id ('00db', '01wb', ...) belongs to, if any.
std::optional<std::size_t> StreamOfChunk(uint32_t chunkId);

// Every stream's entries from 'idx1'; none when the index does not match the
// file (offsets that lead nowhere or past its end).
std::optional<std::vector<AviStreamIndex>> ReadLegacyIndex(const InputFile& file,
                                                           const AviFileLayout& layout,
                                                           std::size_t streamCount);

// One stream's entries from its 'indx' chunk; none when it or one of the
// standard indexes it names is broken, or when reading them would pass
// `budget`, the bytes of standard indexes still allowed for the whole file.
std::optional<AviStreamIndex> ReadOpenDmlIndex(const InputFile& file,
                                               std::span<const uint8_t> superIndex,
                                               uint64_t& budget);

// Every stream's entries from the chunks of the 'movi' lists. A last chunk
// cut short keeps the bytes that are there.
std::vector<AviStreamIndex> ScanMovieLists(const InputFile& file, const AviFileLayout& layout,
                                           std::size_t streamCount);

// Zero-size entries are dropped frames: they show the frame before.
void RepeatDroppedFrames(AviStreamIndex& index);
