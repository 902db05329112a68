#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/frm_record_walk.h"

// FRM records held in memory; delivers at most `chunk` bytes per read to
// show that readers cope with short reads.
class MemoryRecordSource : public FrmRecordSource {
 public:
  explicit MemoryRecordSource(std::vector<uint8_t> bytes, std::size_t chunk = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  std::size_t Read(std::span<uint8_t> into) override {
    if (position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min({into.size(), bytes_.size() - position_, chunk_});
    std::memcpy(into.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

  uint64_t Skip(uint64_t bytes) override {
    const uint64_t held = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    position_ += bytes;
    return std::min(bytes, held);
  }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t chunk_;
  uint64_t position_ = 0;
};
