#pragma once

#include <cstdint>
#include <string>

#include "platform/file/exceptions.h"
#include "platform/file/posix_io.h"

// A binary file on a POSIX descriptor with the framework's file operations.
// Failures raise CFileException, except Open, which returns false.
class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    shareExclusive = 0x0010,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    // With modeCreate: only a file that does not exist yet is opened, the
    // check and the creation in one step (O_EXCL).
    modeCreateNew = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  ~CFile();  // closes without raising

  // Opens `path`; on failure fills `error` when given and returns false.
  // No open waits for the other end of a pipe. With modeCreate a regular
  // file is locked against every other creator before it is cut to length
  // 0, so a second writer fails to open it and leaves it intact.
  bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr);
  // Bytes delivered; 0 at the end of the file and for a count of 0.
  uint32_t Read(void* buffer, uint32_t count);
  // Writes all bytes or raises; a count of 0 does nothing.
  void Write(const void* buffer, uint32_t count);
  // New position from the start of the file.
  uint64_t Seek(int64_t offset, SeekPosition from);
  uint64_t GetPosition() const;
  uint64_t GetLength() const;
  void SetLength(uint64_t length);
  // Reserves room on disk for the first `length` bytes without changing the
  // file's length (fallocate, FALLOC_FL_KEEP_SIZE), when the file system has
  // that much free; otherwise, on tmpfs, or where it cannot reserve, nothing
  // is taken and the writes find their room as they go. Room past the file's
  // end is given back when the file is closed.
  void Reserve(uint64_t length);
  // Data on disk (fsync).
  void Flush();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Whether the open file is a regular file (no device, pipe or socket).
  bool IsRegularFile() const;
  bool IsDirectory() const;
  // Whether the open file is the null device, which takes any output.
  bool IsNullDevice() const;
  // The length and last change of the file: a later stamp that differs
  // says the file changed in between, by this or another opener.
  FileStamp GetStamp() const;
  // Full path of the file as opened.
  const std::string& GetFilePath() const { return path_; }

 private:
  [[noreturn]] void Fail(int error) const;

  // Gives back reserved room past the end of the file.
  void ReleaseReserve();

  int fd_ = -1;
  uint64_t reserved_ = 0;
  std::string path_;
};
