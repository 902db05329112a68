#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/frm_source_file.h"

// An FRM input read as its bytes arrive: standard input, a FIFO, or a
// regular file another program is still writing. A read waits for its
// bytes. The data ends at the end of a pipe or file; a followed regular
// file ends once no byte has arrived for the idle time, and fails to go on
// when it becomes shorter than what was read. Stop(), from any thread, ends
// the data within a fraction of a second. Failures to read raise
// CFileException.
class FrmStreamInput : public FrmRecordInput {
 public:
  // Why the data ended.
  enum class End {
    kNone,     // it has not
    kEnded,    // the end of the pipe or file
    kIdle,     // the followed file did not grow for the idle time
    kStopped,  // Stop()
    kShrunk,   // the followed file became shorter than what was read
  };

  // Reads `descriptor`, closed at the end when `owned`; `name` names it in
  // failures. With `idle` a regular file is followed as it grows.
  FrmStreamInput(int descriptor, bool owned, std::string name,
                 std::optional<std::chrono::milliseconds> idle);
  ~FrmStreamInput() override;
  FrmStreamInput(const FrmStreamInput&) = delete;
  FrmStreamInput& operator=(const FrmStreamInput&) = delete;

  std::size_t Read(std::span<uint8_t> into) override;
  uint64_t Skip(uint64_t bytes) override;
  // Waits for up to `dataSize` bytes (at most kMostHeldAhead: past that
  // the record is taken as whole until a read finds otherwise).
  uint64_t BytesHeld(uint64_t dataSize) override;
  // Waits for `count` bytes or the end of the data; the bytes at hand, up
  // to `count`, which the next reads give again.
  std::span<const uint8_t> Peek(std::size_t count);

  void Stop() { stopRequested_.store(true, std::memory_order_relaxed); }
  End Ended() const { return end_.load(std::memory_order_acquire); }

  // Bytes held ahead for BytesHeld at most: a record's data, unless its
  // header claims more.
  static constexpr std::size_t kMostHeldAhead = std::size_t{256} << 20;

 private:
  // Waits until `count` bytes are buffered or the data ends.
  void Fill(std::size_t count);
  // Waits for bytes and reads what has arrived, up to `count`, into
  // `into`: 0 when none came yet; none once the data has ended.
  std::optional<std::size_t> Arrive(uint8_t* into, std::size_t count);
  // Waits for a pipe to have bytes or its end; false when stopped first.
  bool WaitForPipe();
  // At the end of a followed file: whether to wait on, else why it ends.
  std::optional<End> FollowedEnd();
  std::optional<std::size_t> EndWith(End end) {
    end_.store(end, std::memory_order_release);
    return std::nullopt;
  }
  std::size_t Buffered() const { return tail_ - head_; }

  const int descriptor_;
  const bool owned_;
  const std::string name_;
  const std::optional<std::chrono::milliseconds> idle_;
  bool regular_ = false;         // a regular file, which polls as always ready
  std::vector<uint8_t> buffer_;  // bytes read ahead from head_ to tail_
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  uint64_t fileBytes_ = 0;  // read from the descriptor
  std::chrono::steady_clock::time_point lastArrival_;
  std::atomic<bool> stopRequested_ = false;
  std::atomic<End> end_ = End::kNone;
};
