#include "platform/avi/buffered_file_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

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
  if (!WriteOut(bytes)) return false;
  position_ += bytes.size();
  return true;
}

// Writes the buffered bytes followed by `tail`, resuming after short writes.
bool BufferedFileWriter::WriteOut(std::span<const uint8_t> tail) {
  iovec parts[2] = {{buffer_.data(), used_}, {const_cast<uint8_t*>(tail.data()), tail.size()}};
  int first = 0;
  while (first < 2) {
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    const ssize_t written = writev(descriptor_, parts + first, 2 - first);
    if (written < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    std::size_t left = static_cast<std::size_t>(written);
    for (int i = first; i < 2 && left > 0; ++i) {
      const std::size_t taken = left < parts[i].iov_len ? left : parts[i].iov_len;
      parts[i].iov_base = static_cast<uint8_t*>(parts[i].iov_base) + taken;
      parts[i].iov_len -= taken;
      left -= taken;
    }
  }
  used_ = 0;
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

bool BufferedFileWriter::Close() {
  if (descriptor_ < 0) return !failed_;
  const bool flushed = Flush();
  const bool closed = close(descriptor_) == 0;
  descriptor_ = -1;
  if (!flushed || !closed) failed_ = true;
  return !failed_;
}
