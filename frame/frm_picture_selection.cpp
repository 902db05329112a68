/*
 * Puts into words why a requested frame range does not fit a capture, judging positions by the
 * frame count and frame numbers by what was taken.
 */
#include "frame/frm_picture_selection.h"

std::optional<std::string> FrameRangeProblem(const FrameRange& range, uint64_t frames,
                                             uint64_t taken) {
  const std::string asked =
      std::to_string(range.first) + "-" + (range.last ? std::to_string(*range.last) : "");
  if (range.measure == FrameRange::Measure::kFrameNumber) {
    if (taken > 0) return std::nullopt;
    return "no frame numbered " + asked;
  }
  const auto within = [frames](int64_t position) {
    return position >= 0 && static_cast<uint64_t>(position) < frames;
  };
  // Both ends must exist: of 5 frames, 3-7 is a problem although 3 and 4 are there.
  if (within(range.first) && (!range.last || within(*range.last))) return std::nullopt;
  return "frames " + asked + " asked, the source has " + std::to_string(frames) +
         " (positions 0-" + (frames > 0 ? std::to_string(frames - 1) : std::string("")) + ")";
}
