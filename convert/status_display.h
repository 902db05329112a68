#pragma once

#include <string>

// Status item ids of the main dialog.
inline constexpr int kStatusFramesDone = 1006;
inline constexpr int kStatusPhase = 1007;
inline constexpr int kStatusTotal = 1008;
inline constexpr int kStatusSeparator = 1009;
inline constexpr int kStatusTypeLabel = 1010;
inline constexpr int kStatusTypeName = 1011;

// The status area a run writes to; the new text must show at once.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  virtual void SetItemText(int id, const std::string& text) = 0;
};
