#include "platform/avi/buffered_file_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kMostTailParts = 3;

}  // namespace

BufferedFileWriter* BufferedFileWriter::Create(const char* path) {
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  return new BufferedFileWriter(descriptor);
}

BufferedFileWriter::BufferedFileWriter(int descriptor)
    : descriptor_(descriptor), buffer_(kBufferSize) {}

BufferedFileWriter::~BufferedFileWriter() { Close(); }

bool BufferedFileWriter::Write(std::span<const uint8_t> bytes) {
  if (failed_) return false;
  if (bytes.size() <= buffer_.size() - used_) {
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    position_ += bytes.size();
    return true;
  }
  return WriteOut({bytes});
}

bool BufferedFileWriter::WriteThrough(std::initializer_list<std::span<const uint8_t>> parts) {
  return !failed_ && WriteOut(parts);
}

// Writes the buffered bytes followed by `tail`, resuming after short writes.
bool BufferedFileWriter::WriteOut(std::initializer_list<std::span<const uint8_t>> tail) {
  if (tail.size() > kMostTailParts) return false;
  std::array<iovec, 1 + kMostTailParts> parts{};
  parts[0] = {buffer_.data(), used_};
  std::size_t count = 1;
  std::size_t tailSize = 0;
  for (const std::span<const uint8_t> part : tail) {
    parts[count++] = {const_cast<uint8_t*>(part.data()), part.size()};
    tailSize += part.size();
  }
  std::size_t first = 0;
  while (first < count) {
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    const ssize_t written =
        writev(descriptor_, parts.data() + first, static_cast<int>(count - first));
    if (written < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    written_ += static_cast<uint64_t>(written);
    std::size_t left = static_cast<std::size_t>(written);
    for (std::size_t i = first; i < count && left > 0; ++i) {
      const std::size_t taken = left < parts[i].iov_len ? left : parts[i].iov_len;
      parts[i].iov_base = static_cast<uint8_t*>(parts[i].iov_base) + taken;
      parts[i].iov_len -= taken;
      left -= taken;
    }
  }
  used_ = 0;
  position_ += tailSize;
  return true;
}

bool BufferedFileWriter::Patch(uint64_t offset, std::span<const uint8_t> bytes) {
  if (failed_) return false;
  const uint64_t bufferStart = position_ - used_;
  if (offset >= bufferStart) {
    std::memcpy(buffer_.data() + (offset - bufferStart), bytes.data(), bytes.size());
    return true;
  }
  if (!Flush()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
    if (written < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool BufferedFileWriter::Flush() { return !failed_ && WriteOut({}); }

bool BufferedFileWriter::CutBack(uint64_t length) {
  if (descriptor_ < 0) return false;
  // Writes go on at the file offset, which the cut does not move.
  if (length > written_ || ftruncate(descriptor_, static_cast<off_t>(length)) != 0 ||
      lseek(descriptor_, static_cast<off_t>(length), SEEK_SET) < 0) {
    failed_ = true;
    return false;
  }
  used_ = 0;
  position_ = written_ = length;
  failed_ = false;
  return true;
}

bool BufferedFileWriter::Close() {
  if (descriptor_ < 0) return !failed_;
  const bool flushed = Flush();
  const bool closed = close(descriptor_) == 0;
  descriptor_ = -1;
  if (!flushed || !closed) failed_ = true;
  return !failed_;
}
