#pragma once

// A file opened for reading at explicit offsets; its length is taken once
// at opening and bounds every read.

#include <cstdint>
#include <memory>
#include <span>

class InputFile {
 public:
  static std::unique_ptr<InputFile> Open(const char* path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t Length() const { return length_; }
  // Reads exactly destination.size() bytes at `offset`; false when they are
  // not all within the file or the read fails.
  bool ReadAt(uint64_t offset, std::span<uint8_t> destination) const;

 private:
  InputFile(int descriptor, uint64_t length) : descriptor_(descriptor), length_(length) {}

  int descriptor_;
  uint64_t length_;
};
