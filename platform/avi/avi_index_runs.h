#pragma once

// The index entries of the chunks of one 'movi' list, kept as runs: chunks
// one after another with one size and key flag are one run of 8 bytes, so
// equal frames cost no memory per frame and any other frame 8 bytes. The
// chunks lie back to back, so their offsets follow from their sizes.

#include <cstddef>
#include <cstdint>
#include <vector>

class AviIndexRuns {
 public:
  void Add(uint32_t size, bool keyFrame);
  void Clear();
  std::size_t Runs() const { return runs_.size(); }
  uint32_t Frames() const { return frames_; }

  // Calls `take(offset, size, keyFrame)` for each chunk in order, `offset`
  // being that of its header counted from that of the first chunk's
  // header; stops at the first false and gives it.
  template <typename Take>
  bool ForEach(Take take) const {
    uint64_t offset = 0;
    for (const Run& run : runs_) {
      const uint32_t size = run.sizeAndKey & ~kKeyBit;
      const bool key = (run.sizeAndKey & kKeyBit) != 0;
      const uint64_t step = 8 + uint64_t{size} + size % 2;
      for (uint32_t k = 0; k < run.count; ++k, offset += step) {
        if (!take(offset, size, key)) return false;
      }
    }
    return true;
  }

 private:
  static constexpr uint32_t kKeyBit = 0x80000000;
  struct Run {
    uint32_t sizeAndKey;  // sizes are below 2^31
    uint32_t count;
  };
  static_assert(sizeof(Run) == 8);

  std::vector<Run> runs_;
  uint32_t frames_ = 0;
};
