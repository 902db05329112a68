#pragma once

// RIFF chunks written through a BufferedFileWriter: a stack of open chunks
// whose sizes are patched when they end, or given when they begin; odd sizes
// get a pad byte that the size does not count.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/avi/buffered_file_writer.h"

class RiffChunkWriter {
 public:
  explicit RiffChunkWriter(BufferedFileWriter& file) : file_(file) {}

  // A chunk with a list type ('RIFF', 'LIST'): begins it and leaves it open.
  bool BeginList(uint32_t id, uint32_t listType);
  bool BeginChunk(uint32_t id);
  // The same with the size written at once: nothing is patched, and the
  // chunk must hold `size` bytes when it ends (list type included).
  bool BeginSizedList(uint32_t id, uint32_t listType, uint32_t size);
  bool BeginSizedChunk(uint32_t id, uint32_t size);
  // Data of the chunk begun last.
  bool Write(std::span<const uint8_t> data) { return file_.Write(data); }
  // Patches the size of the chunk begun last and pads it; the chunk is
  // closed also when that fails.
  bool EndChunk();
  // A whole chunk with its data, pad byte included.
  bool WriteChunk(uint32_t id, std::span<const uint8_t> data);
  // The same, handed to the system with the buffered bytes before it.
  bool WriteChunkThrough(uint32_t id, std::span<const uint8_t> data);
  uint64_t Position() const { return file_.Position(); }

 private:
  BufferedFileWriter& file_;
  struct OpenChunk {
    uint64_t sizeField;
    bool sized;     // its size was written when it began ...
    uint32_t size;  // ... as this
  };

  bool Begin(uint32_t id, uint32_t size, bool sized);

  std::vector<OpenChunk> open_;
};
