/*
 * Works out how many frames go into each AVI file so that its size stays within a byte limit. The
 * two split functions give a uniform plan from the frame size; PlanAviParts then walks the frames
 * under that plan and closes files earlier where empty chunks use up the room.
 */
#include "convert/avi_split_plan.h"

#include <algorithm>

#include "frame/bitmap24.h"

namespace {

// Room for the RIFF, hdrl, strl and movi headers and any alignment junk the
// writer adds; far more than they take.
constexpr uint64_t kHeaderAllowance = 65536;
// Per frame besides its pixels: the "00db" chunk header and the idx1 entry.
constexpr uint64_t kPerFrameOverhead = 8 + 16;

}  // namespace

std::optional<AviSplitPlan> PlanAviSplit(int32_t width, int32_t height, uint32_t total,
                                         uint64_t byteLimit) {
  if (total == 0 || width <= 0 || height <= 0) return std::nullopt;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  // Cannot wrap: two positive 32-bit sides give less than 3 x 2^62.
  const uint64_t frameBytes = 3 * w * h;
  // Checked before anything is allocated for a frame.
  if (Bitmap24Stride(width) * h > kMaxFrameBytes || byteLimit <= kHeaderAllowance) {
    return std::nullopt;
  }
  const uint64_t byFrameBytes = byteLimit / frameBytes;
  const uint64_t byRealSize =
      (byteLimit - kHeaderAllowance) / (Bitmap24Stride(width) * h + kPerFrameOverhead);
  // At 1920 x 1080 and the default limit both quotients are 345, so F is 344, and 1000 frames take
  // 3 files. The test for 0 keeps the subtraction from wrapping.
  const uint64_t frames = std::min(byFrameBytes == 0 ? 0 : byFrameBytes - 1, byRealSize);
  if (frames == 0) return std::nullopt;
  if (frames >= total) return AviSplitPlan{total, 1};
  const auto framesPerFile = static_cast<uint32_t>(frames);
  return AviSplitPlan{framesPerFile,
                      total / framesPerFile + (total % framesPerFile != 0 ? 1u : 0u)};
}

std::optional<AviSplitPlan> PlanAviSplitOfFrames(uint64_t frameBytes, uint32_t total,
                                                 uint64_t byteLimit) {
  if (total == 0 || frameBytes > kMaxFrameBytes || byteLimit <= kHeaderAllowance) {
    return std::nullopt;
  }
  // An odd frame size is rounded up by its pad byte; the overhead keeps the divisor above 0.
  const uint64_t frames =
      (byteLimit - kHeaderAllowance) / (frameBytes + frameBytes % 2 + kPerFrameOverhead);
  if (frames == 0) return std::nullopt;
  if (frames >= total) return AviSplitPlan{total, 1};
  const auto framesPerFile = static_cast<uint32_t>(frames);
  return AviSplitPlan{framesPerFile,
                      total / framesPerFile + (total % framesPerFile != 0 ? 1u : 0u)};
}

std::vector<AviPart> PlanAviParts(const AviSplitPlan& split, uint64_t frameBytes, uint32_t first,
                                  uint32_t count, std::span<const FrmNumberGap> gaps,
                                  uint64_t byteLimit) {
  const uint64_t chunkBytes = frameBytes + frameBytes % 2 + kPerFrameOverhead;
  const uint64_t room = byteLimit > kHeaderAllowance ? byteLimit - kHeaderAllowance : 0;
  auto gap =
      std::lower_bound(gaps.begin(), gaps.end(), first,
                       [](const FrmNumberGap& g, uint32_t frame) { return g.frame < frame; });
  // Starts with one part, so a count of 0 still returns one, with no frames.
  std::vector<AviPart> parts(1);
  uint64_t bytes = 0;
  // Counted in 64 bits, so a range ending at the top of uint32_t still ends the loop.
  for (uint64_t frame = first; frame < uint64_t{first} + count; ++frame) {
    uint32_t empty = 0;
    if (gap != gaps.end() && gap->frame == frame) empty = (gap++)->missing;
    const uint64_t more = chunkBytes + uint64_t{empty} * kPerFrameOverhead;
    AviPart& part = parts.back();
    const uint64_t positions = uint64_t{part.frames} + part.emptyChunks + 1 + empty;
    // A file takes its first frame without these tests, so none is left empty.
    if (part.frames > 0 &&
        (part.frames == split.framesPerFile || bytes + more > room || positions > UINT32_MAX)) {
      parts.push_back({});
      bytes = 0;
    }
    // Looked up again, since push_back may have moved the parts and left `part` dangling.
    ++parts.back().frames;
    parts.back().emptyChunks += empty;
    bytes += more;
  }
  return parts;
}
