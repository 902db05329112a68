#pragma once

// Builds RIFF AVI bytes in memory for tests of structures our writer never
// makes: several streams, JUNK, 'rec ' lists, odd sizes, OpenDML indexes,
// frames that are holes of the file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_headers.h"

namespace torvex_test {

class RiffBuilder {
 public:
  // Offsets are reported as if the bytes started at `base` in the file.
  explicit RiffBuilder(uint64_t base = 0) : base_(base) {}

  uint64_t BeginList(const char* id, const char* listType);
  uint64_t BeginChunk(const char* id);
  void End();
  // A whole chunk with pad byte; returns the file offset of its header.
  uint64_t Chunk(const char* id, std::span<const uint8_t> data);
  // A chunk whose size field says `declaredSize`, whatever follows.
  uint64_t ChunkHeader(const char* id, uint32_t declaredSize);
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void FourCc(const char* id);
  void Bytes(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }

  uint64_t Position() const { return base_ + bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  uint64_t base_;
  std::vector<uint8_t> bytes_;
  std::vector<std::size_t> open_;
};

struct SketchStream {
  AviStreamHeader header;
  std::vector<uint8_t> format;
  std::string name;
  std::vector<uint8_t> superIndex;  // 'indx' data, none when empty
};

AviStreamHeader VideoHeader(uint32_t length);
std::vector<uint8_t> InfoHeaderBytes(int32_t width, int32_t height, uint16_t bitCount,
                                     uint32_t compression = 0, uint32_t colours = 0);

// Appends LIST hdrl: avih and one strl per stream.
void AppendHeaderList(RiffBuilder& riff, const std::vector<SketchStream>& streams);

// One entry of an OpenDML super index: where a standard index chunk is, its
// size with the chunk header, and how many frames it indexes.
struct SuperIndexEntry {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t duration = 0;
};
// 'indx' data: the super index of the chunks `chunkId`.
std::vector<uint8_t> SuperIndexBytes(const char* chunkId,
                                     const std::vector<SuperIndexEntry>& entries);
// The head of an OpenDML standard index ('ix##' data) of `entries` entries
// for the chunks `chunkId`, whose offsets count from `baseOffset`; the
// entries (offset, size) follow it.
void AppendStandardIndexHead(RiffBuilder& riff, const char* chunkId, uint32_t entries,
                             uint64_t baseOffset);

}  // namespace torvex_test
