#include "platform/avi/avi_index_runs.h"

void AviIndexRuns::Add(uint32_t size, bool keyFrame) {
  const uint32_t sizeAndKey = size | (keyFrame ? kKeyBit : 0);
  if (!runs_.empty() && runs_.back().sizeAndKey == sizeAndKey && runs_.back().count != UINT32_MAX) {
    ++runs_.back().count;
  } else {
    runs_.push_back({sizeAndKey, 1});
  }
  ++frames_;
}

void AviIndexRuns::Clear() {
  runs_ = {};
  frames_ = 0;
}
