#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/frm_record_walk.h"
#include "platform/avi/frame_source.h"

// Largest size of one AVI output file: 2^31 - 1 bytes.
inline constexpr uint64_t kAviFileByteLimit = 0x7FFFFFFF;

struct AviSplitPlan {
  uint32_t framesPerFile = 0;  // F
  uint32_t fileCount = 0;      // N
};

// Splits `total` frames of width x height into files of at most F frames
// each. F is byteLimit / (3 x W x H) - 1, lowered where a file of F frames
// (padded rows, chunk header and index entry per frame, plus its headers)
// would pass `byteLimit`. None when there is no frame, W or H is 0 or less,
// the 24-bit frame, padded rows included, passes kMaxFrameBytes (512 MiB,
// as the AVI side delivers at most), or not even one frame fits a file.
std::optional<AviSplitPlan> PlanAviSplit(int32_t width, int32_t height, uint32_t total,
                                         uint64_t byteLimit = kAviFileByteLimit);

// Splits `total` frames of `frameBytes` bytes each (a chunk's data) into
// files of at most byteLimit bytes, as PlanAviSplit does; none when there
// is no frame or not one fits a file.
std::optional<AviSplitPlan> PlanAviSplitOfFrames(uint64_t frameBytes, uint32_t total,
                                                 uint64_t byteLimit = kAviFileByteLimit);

// One output file: its frames, and the empty chunks among them.
struct AviPart {
  uint32_t frames = 0;
  uint32_t emptyChunks = 0;

  friend bool operator==(const AviPart&, const AviPart&) = default;
};

// Splits frames first ... first + count - 1, of `frameBytes` bytes each
// (a chunk's data), into files, each frame followed by an empty chunk for
// every number of the gap after it in `gaps` (in frame order; those of
// other frames play no part): at most split's F frames a file (`split` of
// the count, by PlanAviSplit or PlanAviSplitOfFrames), no file past
// `byteLimit` (an empty chunk takes its header and index entry), a frame's
// empty chunks in the file of the frame. Without gaps the files of `split`.
std::vector<AviPart> PlanAviParts(const AviSplitPlan& split, uint64_t frameBytes, uint32_t first,
                                  uint32_t count, std::span<const FrmNumberGap> gaps,
                                  uint64_t byteLimit = kAviFileByteLimit);
