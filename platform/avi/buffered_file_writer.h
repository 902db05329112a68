#pragma once

// A file written front to back through one buffer, with patches of bytes
// already written. A write larger than the free buffer goes to the file
// together with the buffered bytes in one system call; WriteThrough does the
// same for any size, so its bytes have reached the system when it returns.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

class BufferedFileWriter {
 public:
  // Creates the file, or cuts an existing one to length 0 once it holds the
  // file's lock; a file locked by another writer, and anything but a regular
  // file or the null device, is refused. With `mustBeNew` an existing file
  // is refused (EEXIST). Null with errno on failure.
  static BufferedFileWriter* Create(const char* path, bool mustBeNew = false);
  // Writes to a duplicate of standard output from where it stands, neither
  // locked nor cut (a pipe, socket, regular file or the null device; a
  // terminal or other device is refused). Null with errno on failure.
  static BufferedFileWriter* OnStandardOutput();
  ~BufferedFileWriter();
  BufferedFileWriter(const BufferedFileWriter&) = delete;
  BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

  bool Write(std::span<const uint8_t> bytes);
  // Hands the buffered bytes and then `parts` (at most three) to the system
  // in one gathered write.
  bool WriteThrough(std::initializer_list<std::span<const uint8_t>> parts);
  // Hands the buffered bytes and `head` to the system, then moves the end of
  // the data `room` bytes on without writing them: the caller writes those
  // into the file itself, at Descriptor(), before anything else is written.
  bool WriteThroughLeavingRoom(std::span<const uint8_t> head, uint64_t room);
  int Descriptor() const { return descriptor_; }
  // Overwrites bytes at `offset`, which must lie before Position().
  bool Patch(uint64_t offset, std::span<const uint8_t> bytes);
  bool Flush();
  // Drops the buffered bytes and cuts the file to `length`, also after a
  // failed write, which it clears. False, and failed, when `length` is
  // beyond what reached the file or the cut fails.
  bool CutBack(uint64_t length);
  // Flushes and closes; false if any write failed on the way.
  bool Close();
  uint64_t Position() const { return position_; }
  // The errno of the system call that failed last; 0 before any failed.
  int Error() const { return error_; }

 private:
  explicit BufferedFileWriter(int descriptor);
  bool WriteOut(std::initializer_list<std::span<const uint8_t>> tail);

  int descriptor_;
  std::vector<uint8_t> buffer_;
  std::size_t used_ = 0;
  uint64_t position_ = 0;  // end of the data, buffered bytes included
  uint64_t written_ = 0;   // bytes that reached the file
  bool failed_ = false;
  int error_ = 0;
};
