/*
 * Gathers small writes in a 1 MiB buffer and hands them to a file descriptor, along with whatever
 * did not fit. Write, WriteThrough, WriteThroughLeavingRoom and Flush all empty the buffer through
 * WriteOut, which alone advances past short writes and records their failure. A failure sticks:
 * later writes, patches and flushes return false until CutBack succeeds. Between calls position_ -
 * used_ is the offset at which the buffer's first byte belongs, and Patch relies on it.
 */
#include "platform/avi/buffered_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file/posix_io.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kMostTailParts = 3;

}  // namespace

BufferedFileWriter* BufferedFileWriter::Create(const char* path, bool mustBeNew) {
  // The buffer first: a failed allocation creates or cuts no file.
  std::unique_ptr<BufferedFileWriter> writer(new BufferedFileWriter(-1));
  // Readable too where it may be, so that frames can be put in through a
  // shared mapping; a file that may only be written is written all the same.
  const int flags = O_CREAT | (mustBeNew ? O_EXCL : 0);
  int descriptor = OpenDestination(path, O_RDWR | flags, true);
  if (descriptor < 0 && errno == EACCES) descriptor = OpenDestination(path, O_WRONLY | flags, true);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || (!S_ISREG(status.st_mode) && !IsNullDevice(descriptor))) {
    close(descriptor);
    // Set after close(), which may change errno itself. The descriptor is closed by hand because
    // the writer still holds -1 and its destructor would do nothing.
    errno = ENXIO;
    return nullptr;
  }
  writer->descriptor_ = descriptor;
  return writer.release();
}

BufferedFileWriter* BufferedFileWriter::OnStandardOutput() {
  // The duplicate shares its file offset with standard output, and closing it leaves standard
  // output open.
  const int descriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) ||
                                           S_ISSOCK(status.st_mode) || IsNullDevice(descriptor))) {
    close(descriptor);
    errno = ENXIO;
    return nullptr;
  }
  return new BufferedFileWriter(descriptor);
}

BufferedFileWriter::BufferedFileWriter(int descriptor)
    : descriptor_(descriptor), buffer_(kBufferSize) {}

BufferedFileWriter::~BufferedFileWriter() { Close(); }

bool BufferedFileWriter::Write(std::span<const uint8_t> bytes) {
  if (failed_) return false;
  // An exact fit stays buffered: with 1,048,000 bytes used, 576 more are copied, while 577 go out
  // together with the buffer.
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

bool BufferedFileWriter::WriteThroughLeavingRoom(std::span<const uint8_t> head, uint64_t room) {
  if (failed_ || !WriteOut({head})) return false;
  // Past the room the file is written on from its end, as before.
  if (lseek(descriptor_, static_cast<off_t>(room), SEEK_CUR) < 0) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  position_ += room;
  // Counted as written before the caller fills the room, so CutBack accepts a length inside it.
  written_ += room;
  return true;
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
  const IoResult written = WriteGathered(descriptor_, std::span(parts).first(count));
  // Counted before the error check, so that after a partial write CutBack still knows how far the
  // file reaches.
  written_ += written.done;
  if (written.error != 0) {
    failed_ = true;
    error_ = written.error;
    return false;
  }
  used_ = 0;
  // Only the tail is added, as Write counted the buffered bytes when it took them.
  position_ += tailSize;
  return true;
}

bool BufferedFileWriter::Patch(uint64_t offset, std::span<const uint8_t> bytes) {
  if (failed_) return false;
  // With position_ 1000 and used_ 300 the buffer starts at 700, so a patch at 750 lands at buffer
  // index 50.
  const uint64_t bufferStart = position_ - used_;
  if (offset >= bufferStart) {
    std::memcpy(buffer_.data() + (offset - bufferStart), bytes.data(), bytes.size());
    return true;
  }
  // A patch that starts in the file may run on into buffered bytes; after the flush its whole
  // range is in the file.
  if (!Flush()) return false;
  if (const int error = WriteFullyAt(descriptor_, bytes, offset).error; error != 0) {
    failed_ = true;
    error_ = error;
    return false;
  }
  return true;
}

bool BufferedFileWriter::Flush() { return !failed_ && WriteOut({}); }

bool BufferedFileWriter::CutBack(uint64_t length) {
  if (descriptor_ < 0) return false;
  // Writes go on at the file offset, which the cut does not move.
  if (length > written_) {
    failed_ = true;
    return false;
  }
  if (ftruncate(descriptor_, static_cast<off_t>(length)) != 0 ||
      lseek(descriptor_, static_cast<off_t>(length), SEEK_SET) < 0) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  used_ = 0;
  position_ = written_ = length;
  failed_ = false;
  return true;
}

bool BufferedFileWriter::Close() {
  // A second call, such as the destructor's after an explicit Close, just repeats the result.
  if (descriptor_ < 0) return !failed_;
  const bool flushed = Flush();
  const bool closed = close(descriptor_) == 0;
  if (!closed) error_ = errno;
  descriptor_ = -1;
  if (!flushed || !closed) failed_ = true;
  return !failed_;
}
