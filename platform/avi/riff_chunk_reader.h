#pragma once

// Bounded parsing of RIFF chunks in a file. Every size read is clamped to
// the end of the enclosing chunk, and a chunk that claims more is marked
// truncated.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/avi/input_file.h"

struct RiffChunk {
  uint32_t id = 0;
  uint32_t declaredSize = 0;
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;  // declaredSize clamped to the parent's end
  bool truncated = false;
  uint64_t parentEnd = 0;

  uint64_t HeaderOffset() const { return dataOffset - 8; }
  uint64_t DataEnd() const { return dataOffset + dataSize; }
  // Where the next chunk begins: after the data and its pad byte.
  uint64_t NextOffset() const;
};

// The chunk whose header is at `offset`, within a parent ending at
// `parentEnd`; none if its 8-byte header does not fit.
std::optional<RiffChunk> ReadChunkAt(const InputFile& file, uint64_t offset, uint64_t parentEnd);
// The four-character code at `offset`, if it lies before `end`.
std::optional<uint32_t> ReadFourCcAt(const InputFile& file, uint64_t offset, uint64_t end);

// Asked while a long walk goes on: true ends it.
using StopCheck = std::function<bool()>;

// The chunks from `begin` to `end` of a file, one after another, as
// ReadChunkAt and NextOffset give them. Headers are read in blocks, and the
// data of a chunk is never read. Eight zero bytes, what holes and zero fill
// hold, are a chunk of id 0 without data: such chunks are stepped over
// without being returned, and holes that the file system reports are
// passed in one step.
class RiffChunkWalker {
 public:
  RiffChunkWalker(const InputFile& file, uint64_t begin, uint64_t end, StopCheck stop = {});

  // None at the end, when a read fails or when the stop check said so.
  std::optional<RiffChunk> Next();
  // The walk goes on at `offset` instead of after the chunk returned last.
  void MoveTo(uint64_t offset) { offset_ = offset; }
  bool Stopped() const { return stopped_; }

 private:
  // Makes the block hold the 8 bytes at offset_, past a hole if one is
  // there; false at the end or on failure.
  bool Refill();

  const InputFile& file_;
  uint64_t offset_;
  uint64_t end_;
  StopCheck stop_;
  bool stopped_ = false;
  std::vector<uint8_t> block_;
  uint64_t blockOffset_ = 0;
};
