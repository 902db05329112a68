#pragma once

// A file written front to back through one buffer, with patches of bytes
// already written. A write larger than the free buffer goes to the file
// together with the buffered bytes in one system call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class BufferedFileWriter {
 public:
  // Creates the file, or cuts an existing one to length 0.
  static BufferedFileWriter* Create(const char* path);
  ~BufferedFileWriter();
  BufferedFileWriter(const BufferedFileWriter&) = delete;
  BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

  bool Write(std::span<const uint8_t> bytes);
  // Overwrites bytes at `offset`, which must lie before Position().
  bool Patch(uint64_t offset, std::span<const uint8_t> bytes);
  bool Flush();
  // Flushes and closes; false if any write failed on the way.
  bool Close();
  uint64_t Position() const { return position_; }

 private:
  explicit BufferedFileWriter(int descriptor);
  bool WriteOut(std::span<const uint8_t> tail);

  int descriptor_;
  std::vector<uint8_t> buffer_;
  std::size_t used_ = 0;
  uint64_t position_ = 0;  // end of the data, buffered bytes included
  bool failed_ = false;
};
