#pragma once

// The index entries of the chunks of one 'movi' list, kept as runs: chunks
// one after another with one size and key flag are one run of 8 bytes, so
// equal frames cost no memory per frame and any other frame 8 bytes. The
// chunks lie back to back, so their offsets follow from their sizes.
// Past kMostRunsInMemory runs they move to a spool file without a name in
// the folder given, so memory stays bounded however many unequal frames a
// file holds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file/posix_io.h"

class AviIndexRuns {
 public:
  static constexpr std::size_t kMostRunsInMemory = std::size_t{1} << 16;

  explicit AviIndexRuns(std::string spoolFolder) : spoolFolder_(std::move(spoolFolder)) {}
  ~AviIndexRuns();
  AviIndexRuns(const AviIndexRuns&) = delete;
  AviIndexRuns& operator=(const AviIndexRuns&) = delete;

  // False, with the errno in Error(), when the runs had to go to the spool
  // file and could not; the frame is then not counted.
  bool Add(uint32_t size, bool keyFrame);
  void Clear();
  // Runs kept, in memory and spooled.
  std::size_t Runs() const { return spooled_ + runs_.size(); }
  uint32_t Frames() const { return frames_; }
  int Error() const { return error_; }

  // Calls `take(offset, size, keyFrame)` for each chunk in order, `offset`
  // being that of its header counted from that of the first chunk's
  // header; stops at the first false and gives it, as for a failed read of
  // the spool file.
  template <typename Take>
  bool ForEach(Take take) const {
    uint64_t offset = 0;
    const auto runsOf = [&](std::span<const Run> runs) {
      for (const Run& run : runs) {
        const uint32_t size = run.sizeAndKey & ~kKeyBit;
        const bool key = (run.sizeAndKey & kKeyBit) != 0;
        const uint64_t step = 8 + uint64_t{size} + size % 2;
        for (uint32_t k = 0; k < run.count; ++k, offset += step) {
          if (!take(offset, size, key)) return false;
        }
      }
      return true;
    };
    std::vector<Run> piece;
    for (std::size_t done = 0; done < spooled_; done += piece.size()) {
      piece.resize(std::min(kMostRunsInMemory, spooled_ - done));
      const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(piece.data()),
                                     piece.size() * sizeof(Run));
      if (ReadFullyAt(spool_, bytes, done * sizeof(Run)).done != bytes.size()) return false;
      if (!runsOf(piece)) return false;
    }
    return runsOf(runs_);
  }

 private:
  static constexpr uint32_t kKeyBit = 0x80000000;
  struct Run {
    uint32_t sizeAndKey;  // sizes are below 2^31
    uint32_t count;
  };
  static_assert(sizeof(Run) == 8);

  // Appends the runs in memory to the spool file, which it makes first.
  bool Spool();

  std::string spoolFolder_;
  int spool_ = -1;
  std::size_t spooled_ = 0;  // runs in the spool file
  std::vector<Run> runs_;
  uint32_t frames_ = 0;
  int error_ = 0;
};
