/*
 * Chunks are found singly at a known offset or by a walk, and both ways build them in
 * ChunkFromHeader, so sizes are clamped alike. The walker's Next takes headers from block_ while
 * all 8 bytes at offset_ are in it, and otherwise has Refill load a block there. The walker refers
 * to the file without owning it, so the file must outlive it.
 */
#include "platform/avi/riff_chunk_reader.h"

#include <algorithm>
#include <array>

#include "frame/byte_order.h"

namespace {

constexpr uint64_t kChunkHeaderSize = 8;
// Dense small chunks are read in large blocks, a thousand headers or more
// a read; past a large chunk a small block is read first, so that a walk
// over large frames reads little of their data.
constexpr uint64_t kBlockSize = 64 * 1024;
constexpr uint64_t kSmallBlockSize = 4 * 1024;

// The header must fit before parentEnd, or `room` wraps. A header at 100 declaring 60 bytes in a
// parent ending at 150 gets 42 and is marked truncated.
RiffChunk ChunkFromHeader(const uint8_t* header, uint64_t offset, uint64_t parentEnd) {
  RiffChunk chunk;
  chunk.id = LoadLe32(header);
  chunk.declaredSize = LoadLe32(header + 4);
  chunk.dataOffset = offset + kChunkHeaderSize;
  chunk.parentEnd = parentEnd;
  const uint64_t room = parentEnd - chunk.dataOffset;
  chunk.truncated = chunk.declaredSize > room;
  chunk.dataSize = std::min<uint64_t>(chunk.declaredSize, room);
  return chunk;
}

}  // namespace

uint64_t RiffChunk::NextOffset() const {
  const uint64_t end = DataEnd();
  if (truncated) return end;
  // Five bytes from 108 end at 113, so the next chunk is at 114. The limit covers a last chunk
  // without its pad byte.
  return std::min(end + dataSize % 2, parentEnd);
}

std::optional<RiffChunk> ReadChunkAt(const InputFile& file, uint64_t offset, uint64_t parentEnd) {
  parentEnd = std::min(parentEnd, file.Length());
  if (offset > parentEnd || parentEnd - offset < kChunkHeaderSize) return std::nullopt;
  std::array<uint8_t, kChunkHeaderSize> header{};
  if (!file.ReadAt(offset, header)) return std::nullopt;
  return ChunkFromHeader(header.data(), offset, parentEnd);
}

std::optional<uint32_t> ReadFourCcAt(const InputFile& file, uint64_t offset, uint64_t end) {
  if (offset > end || end - offset < 4) return std::nullopt;
  std::array<uint8_t, 4> bytes{};
  if (!file.ReadAt(offset, bytes)) return std::nullopt;
  return LoadLe32(bytes.data());
}

RiffChunkWalker::RiffChunkWalker(const InputFile& file, uint64_t begin, uint64_t end,
                                 StopCheck stop)
    : file_(file), offset_(begin), end_(std::min(end, file.Length())), stop_(std::move(stop)) {}

bool RiffChunkWalker::Refill() {
  // Asked once a block, not once a chunk.
  if (stop_ && stop_()) {
    stopped_ = true;
    return false;
  }
  // A hole reads as chunks of 8 zero bytes: the walk goes on at the last
  // of them before the data.
  const uint64_t data = std::min(file_.NextData(offset_), end_);
  // Only whole steps of 8 keep the walk in line with the headers: from 100 with data at 125 it
  // goes on at 124.
  if (data > offset_) offset_ += (data - offset_) / kChunkHeaderSize * kChunkHeaderSize;
  if (offset_ > end_ || end_ - offset_ < kChunkHeaderSize) return false;
  // Judged against the old block, before the resize. An offset moved back before the block wraps
  // to a huge distance and counts as far.
  const bool near = offset_ - blockOffset_ < block_.size() + kBlockSize;
  block_.resize(std::min(near ? kBlockSize : kSmallBlockSize, end_ - offset_));
  blockOffset_ = offset_;
  if (file_.ReadAt(blockOffset_, block_)) return true;
  // An empty block keeps Next from taking the bytes of a failed read for headers.
  block_.clear();
  return false;
}

std::optional<RiffChunk> RiffChunkWalker::Next() {
  while (offset_ <= end_ && end_ - offset_ >= kChunkHeaderSize) {
    // The first two tests keep the subtractions from wrapping, since MoveTo may set any offset.
    const bool held = offset_ >= blockOffset_ && offset_ - blockOffset_ <= block_.size() &&
                      block_.size() - (offset_ - blockOffset_) >= kChunkHeaderSize;
    if (!held && !Refill()) return std::nullopt;
    const uint8_t* header = block_.data() + (offset_ - blockOffset_);
    // Both fields must be zero; an empty chunk with an id is returned.
    if (LoadLe32(header) == 0 && LoadLe32(header + 4) == 0) {
      offset_ += kChunkHeaderSize;
      continue;
    }
    const RiffChunk chunk = ChunkFromHeader(header, offset_, end_);
    // At least 8 bytes further on, so the walk cannot stand still.
    offset_ = chunk.NextOffset();
    return chunk;
  }
  return std::nullopt;
}
