/*
 * Turns a descriptor whose bytes come at their own pace into forward reads, skips and look-aheads
 * for the record walk. Bytes enter through Arrive, either into the buffer by way of Fill or
 * straight into the caller's memory from Read. The first reason to end is kept in end_; after it
 * Arrive gives nothing more, but bytes already buffered can still be taken.
 */
#include "convert/frm_stream_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/file/exceptions.h"

namespace {

// How long a wait goes before it looks again at a stop request, or at a
// followed file's length.
constexpr std::chrono::milliseconds kWaitStep(50);
// Bytes taken from the descriptor by one read, at least.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

}  // namespace

FrmStreamInput::FrmStreamInput(int descriptor, bool owned, std::string name,
                               std::optional<std::chrono::milliseconds> idle)
    : descriptor_(descriptor),
      owned_(owned),
      name_(std::move(name)),
      idle_(idle),
      lastArrival_(std::chrono::steady_clock::now()) {
  struct stat status {};
  // When fstat fails this stays false, and the descriptor is polled like a pipe.
  regular_ = ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode);
}

FrmStreamInput::~FrmStreamInput() {
  if (owned_) ::close(descriptor_);
}

bool FrmStreamInput::WaitForPipe() {
  for (;;) {
    if (stopRequested_.load(std::memory_order_relaxed)) return false;
    pollfd wanted{descriptor_, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(kWaitStep.count()));
    // A closed writer also makes poll ready; the read that follows then finds the end.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      const int error = errno;
      throw CFileException(CFileException::CauseFromErrno(error), name_, error);
    }
  }
}

std::optional<FrmStreamInput::End> FrmStreamInput::FollowedEnd() {
  if (stopRequested_.load(std::memory_order_relaxed)) return End::kStopped;
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    const int error = errno;
    throw CFileException(CFileException::CauseFromErrno(error), name_, error);
  }
  // Tested before the idle time, so a file cut from 500 bytes read to 300 ends as shrunk however
  // long it was quiet.
  if (static_cast<uint64_t>(status.st_size) < fileBytes_) return End::kShrunk;
  if (std::chrono::steady_clock::now() - lastArrival_ >= *idle_) return End::kIdle;
  return std::nullopt;
}

std::optional<std::size_t> FrmStreamInput::Arrive(uint8_t* into, std::size_t count) {
  if (Ended() != End::kNone) return std::nullopt;
  if (!regular_ && !WaitForPipe()) return EndWith(End::kStopped);
  ssize_t got = 0;
  do {
    got = ::read(descriptor_, into, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    throw CFileException(CFileException::CauseFromErrno(error), name_, error);
  }
  if (got > 0) {
    fileBytes_ += static_cast<uint64_t>(got);
    lastArrival_ = std::chrono::steady_clock::now();
    return static_cast<std::size_t>(got);
  }
  if (!regular_ || !idle_) return EndWith(End::kEnded);
  if (const std::optional<End> end = FollowedEnd()) return EndWith(*end);
  // The writer may be between two writes.
  std::this_thread::sleep_for(std::min(kWaitStep, *idle_ / 10));
  // Zero means ask again, not the end. An idle time of 200 ms gives sleeps of 20 ms, one of 2 s
  // sleeps of 50 ms.
  return 0;
}

void FrmStreamInput::Fill(std::size_t count) {
  if (head_ == tail_) head_ = tail_ = 0;
  while (Buffered() < count) {
    const std::size_t wanted = std::max(count - Buffered(), kReadPiece);
    if (buffer_.size() - tail_ < wanted) {
      // The bytes held move to the front before the buffer grows.
      if (Buffered() > 0) std::memmove(buffer_.data(), buffer_.data() + head_, Buffered());
      // Needs the old head_, so it comes before the reset: 700 and 1000 become 0 and 300.
      tail_ -= head_;
      head_ = 0;
      if (buffer_.size() - tail_ < wanted) buffer_.resize(tail_ + wanted);
    }
    const std::optional<std::size_t> got = Arrive(buffer_.data() + tail_, wanted);
    // Fewer than `count` bytes may be held now, so callers look at Buffered() again.
    if (!got) return;
    tail_ += *got;
  }
}

std::size_t FrmStreamInput::Read(std::span<uint8_t> into) {
  std::size_t done = std::min(Buffered(), into.size());
  if (done > 0) std::memcpy(into.data(), buffer_.data() + head_, done);
  head_ += done;
  // What is not held ahead goes straight into the caller's bytes.
  while (done < into.size()) {
    const std::optional<std::size_t> got = Arrive(into.data() + done, into.size() - done);
    if (!got) break;
    done += *got;
  }
  return done;
}

uint64_t FrmStreamInput::Skip(uint64_t bytes) {
  uint64_t skipped = 0;
  while (skipped < bytes) {
    // Going piece by piece keeps a long skip from growing the buffer to the record's size.
    Fill(static_cast<std::size_t>(std::min<uint64_t>(bytes - skipped, kReadPiece)));
    const std::size_t taken =
        static_cast<std::size_t>(std::min<uint64_t>(Buffered(), bytes - skipped));
    // Fill returns without a byte only once the data has ended.
    if (taken == 0) break;
    head_ += taken;
    skipped += taken;
  }
  return skipped;
}

uint64_t FrmStreamInput::BytesHeld(uint64_t dataSize) {
  const auto ahead = static_cast<std::size_t>(std::min<uint64_t>(dataSize, kMostHeldAhead));
  Fill(ahead);
  // With 256 MiB buffered, a claim of 300 MiB is answered in full; had the data ended at 100 MiB,
  // the answer is 100 MiB.
  return Buffered() >= ahead ? dataSize : Buffered();
}

std::span<const uint8_t> FrmStreamInput::Peek(std::size_t count) {
  Fill(count);
  // The span points into buffer_, so a later Fill may move or overwrite its bytes.
  return {buffer_.data() + head_, std::min(Buffered(), count)};
}
