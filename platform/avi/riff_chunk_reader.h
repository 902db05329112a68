#pragma once

// Bounded parsing of RIFF chunks, in a file and in memory. Every size read
// is clamped to the end of the enclosing chunk, and a chunk that claims more
// is marked truncated.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/avi/input_file.h"

struct RiffChunk {
  uint32_t id = 0;
  uint32_t declaredSize = 0;
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;  // declaredSize clamped to the parent's end
  bool truncated = false;
  uint64_t parentEnd = 0;

  uint64_t DataEnd() const { return dataOffset + dataSize; }
  // Where the next chunk begins: after the data and its pad byte.
  uint64_t NextOffset() const;
};

// The chunk whose header is at `offset`, within a parent ending at
// `parentEnd`; none if its 8-byte header does not fit.
std::optional<RiffChunk> ReadChunkAt(const InputFile& file, uint64_t offset, uint64_t parentEnd);
// The four-character code at `offset`, if it lies before `end`.
std::optional<uint32_t> ReadFourCcAt(const InputFile& file, uint64_t offset, uint64_t end);

struct MemoryChunk {
  uint32_t id = 0;
  std::span<const uint8_t> data;  // clamped to the enclosing bytes
};

// The chunks of a list held in memory, one after another.
class MemoryChunkReader {
 public:
  explicit MemoryChunkReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::optional<MemoryChunk> Next();

 private:
  std::span<const uint8_t> bytes_;
  std::size_t offset_ = 0;
};
