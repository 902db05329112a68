#pragma once

// Where the chunks of each stream lie, from the legacy index ('idx1'), the
// OpenDML indexes ('indx', 'ix##') or a scan of the 'movi' lists.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/avi/avi_file_layout.h"
#include "platform/avi/input_file.h"
#include "platform/avi/riff_chunk_reader.h"

struct AviIndexEntry {
  uint64_t offset = 0;  // of the chunk's data
  uint32_t size = 0;
  bool keyFrame = true;

  friend bool operator==(const AviIndexEntry&, const AviIndexEntry&) = default;
};

// What an empty chunk stands for.
enum class AviEmptyChunks {
  kRepeatFrame,  // a dropped video frame: it shows the frame before
  kHoldNothing,  // nothing to read, wherever it lies
};

// A stream's entries by position. Each entry unlike the one before takes
// 12 bytes; a run of equal entries takes 16 bytes however long it is, so
// that empty chunks, which name nothing the file holds, cost nothing after
// the first of a run.
class AviStreamIndex {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = AviIndexEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const AviIndexEntry*;
    using reference = AviIndexEntry;

    Iterator(const AviStreamIndex& index, std::size_t position)
        : index_(&index), position_(position) {}
    AviIndexEntry operator*() const { return (*index_)[position_]; }
    Iterator& operator++() {
      ++position_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.position_ == b.position_;
    }

   private:
    const AviStreamIndex* index_;
    std::size_t position_;
  };

  explicit AviStreamIndex(AviEmptyChunks empty = AviEmptyChunks::kHoldNothing) : empty_(empty) {}

  // Adds the entry of the next position. An empty chunk becomes a copy of
  // the entry before (kRepeatFrame; the first stays as it is) or an empty
  // entry at offset 0 (kHoldNothing).
  void push_back(AviIndexEntry entry);
  // Gives back the room kept for more entries.
  void shrink_to_fit();

  std::size_t size() const { return positions_; }
  bool empty() const { return positions_ == 0; }
  AviIndexEntry operator[](std::size_t position) const;
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, positions_}; }

 private:
  // The offset (below 2^63, as every file offset is) with the key-frame
  // flag in its top bit, and the size.
  struct PackedEntry {
    uint32_t offsetLow;
    uint32_t offsetHighAndKey;
    uint32_t size;
  };
  static_assert(sizeof(PackedEntry) == 12);
  // Entry `entry` shows at every position up to `end`, from the one where
  // it first shows.
  struct Run {
    uint64_t entry;
    uint64_t end;
  };

  static PackedEntry Pack(const AviIndexEntry& entry);
  static AviIndexEntry Unpack(const PackedEntry& entry);

  AviEmptyChunks empty_;
  std::vector<PackedEntry> entries_;
  std::vector<Run> runs_;  // in position order
  std::size_t positions_ = 0;
};

// Whether the chunk at `position` of a video stream's index is empty, or
// names the very chunk of the position before: a dropped frame, which shows
// the frame before.
bool AviPositionRepeats(const AviStreamIndex& index, std::size_t position);

// The stream a chunk id ('00db', '01wb', ...) belongs to, if any.
std::optional<std::size_t> StreamOfChunk(uint32_t chunkId);

// Every stream's entries from 'idx1', added to `indexes` (one empty index
// for every stream); none when the index does not match the file (offsets
// that lead nowhere or past its end). The index is read in bounded pieces.
std::optional<std::vector<AviStreamIndex>> ReadLegacyIndex(const InputFile& file,
                                                           const AviFileLayout& layout,
                                                           std::vector<AviStreamIndex> indexes);

// One stream's entries from its 'indx' chunk, added to `index`; none when
// it or one of the standard indexes it names is broken, or when reading
// them would pass `budget`, the bytes of standard indexes still allowed for
// the whole file. Indexes are read in bounded pieces.
std::optional<AviStreamIndex> ReadOpenDmlIndex(const InputFile& file,
                                               const AviByteRange& superIndex,
                                               AviStreamIndex index, uint64_t& budget);

// Every stream's entries from the chunks of the 'movi' lists, added to
// `indexes`. A last chunk cut short keeps the bytes that are there. None
// when `stop` said so before the scan ended.
std::optional<std::vector<AviStreamIndex>> ScanMovieLists(const InputFile& file,
                                                          const AviFileLayout& layout,
                                                          std::vector<AviStreamIndex> indexes,
                                                          const StopCheck& stop);
