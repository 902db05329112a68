#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "frame/frm_frame_header.h"

// What sets a record apart from the one before it on the timeline.
struct RecordMarks {
  bool gap = false;         // its frame number is not the one before plus 1
  bool sizeChange = false;  // another width or height
  bool typeChange = false;  // another picture type
  bool cutShort = false;    // its header or data ends before it should

  bool Any() const { return gap || sizeChange || typeChange || cutShort; }
  friend bool operator==(const RecordMarks&, const RecordMarks&) = default;
};

// One record as the walk found it.
struct IndexedRecord {
  uint64_t offset = 0;         // of its header
  FrmFrameHeader header;       // as far as the file holds it
  std::size_t headerBytes = 0; // 40, or fewer for a piece past the last record
  uint64_t held = 0;           // data bytes the file holds of its dataSize
};

// The records of an FRM file as runs: a run is records whose headers agree
// but for frame numbers counting up by one, each directly behind the one
// before and held whole, so a regular capture costs a few bytes a record.
// Records are added in file order by one thread while others read; every
// call takes the index's lock.
class FrmRecordIndex {
 public:
  void Add(const IndexedRecord& record);
  std::size_t Count() const;
  std::optional<IndexedRecord> At(std::size_t record) const;
  RecordMarks Marks(std::size_t record) const;
  // The first record with `frameNumber` among those added.
  std::optional<std::size_t> FindFrameNumber(int32_t frameNumber) const;
  // Records with marks, in order; at most `limit` of them.
  std::vector<std::size_t> MarkedRecords(std::size_t limit) const;
  std::size_t Runs() const;

 private:
  struct Run {
    std::size_t first = 0;  // record number of its first record
    std::size_t count = 0;
    IndexedRecord record;   // its first record
    RecordMarks marks;      // of its first record against the one before
  };
  static IndexedRecord InRun(const Run& run, std::size_t k);
  const Run* RunOf(std::size_t record) const;

  mutable std::mutex mutex_;
  std::vector<Run> runs_;
  std::size_t count_ = 0;
};
