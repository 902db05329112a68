#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/frm_frame_header.h"

// A part of a capture's frames, both ends included: by position (0 for
// the first frame) or by the FRM records' own frame numbers.
struct FrameRange {
  enum class Measure : uint8_t { kPosition, kFrameNumber };
  Measure measure = Measure::kPosition;
  int64_t first = 0;
  std::optional<int64_t> last;  // none: to the end

  bool Holds(int64_t value) const { return value >= first && (!last || value <= *last); }
};

// Which pictures of an FRM file, met in file order, a range takes. Every
// picture is taken without a range.
class FrmPictureSelection {
 public:
  explicit FrmPictureSelection(std::optional<FrameRange> range) : range_(range) {}

  // Whether the next picture, of `header`, is taken.
  bool Takes(const FrmFrameHeader& header) {
    const int64_t position = position_++;
    if (!range_) return true;
    return range_->Holds(range_->measure == FrameRange::Measure::kPosition ? position
                                                                           : header.frameNumber);
  }
  // Whether no later picture can be taken.
  bool Passed() const {
    return range_ && range_->measure == FrameRange::Measure::kPosition && range_->last &&
           position_ > *range_->last;
  }

 private:
  std::optional<FrameRange> range_;
  int64_t position_ = 0;
};

// Why `range` does not fit frames 0 ... frames - 1 (by position), or took
// none of them (`taken`, by frame number); none when it fits.
std::optional<std::string> FrameRangeProblem(const FrameRange& range, uint64_t frames,
                                             uint64_t taken);
