#pragma once

// A file opened for reading at explicit offsets; its length is taken once
// at opening and bounds every read.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/avi/avi_read_failure.h"
#include "platform/file/posix_io.h"

class InputFile {
 public:
  static AviParsed<std::unique_ptr<InputFile>> Open(const char* path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t Length() const { return length_; }
  // Reads exactly destination.size() bytes at `offset`; false when they are
  // not all within the file or the read fails.
  bool ReadAt(uint64_t offset, std::span<uint8_t> destination) const;
  // Where the first byte at or after `offset` lies that is no hole of the
  // file (SEEK_DATA): the length when only a hole follows, `offset` itself
  // when the file system does not tell. The bytes before it read as zeros.
  uint64_t NextData(uint64_t offset) const;
  // Whether length and last change are still those seen at opening.
  bool Unchanged() const { return StampOf(descriptor_) == stamp_; }
  // Why ReadAt of `size` bytes at `offset` into `subject` failed: past the
  // length taken at opening, the file shortened since, or a system error.
  AviReadFailure ReadFailure(uint64_t offset, uint64_t size, std::string subject) const;

 private:
  InputFile(int descriptor, FileStamp stamp)
      : descriptor_(descriptor), length_(stamp.length), stamp_(stamp) {}

  int descriptor_;
  uint64_t length_;
  FileStamp stamp_;
  mutable int lastError_ = 0;
};
