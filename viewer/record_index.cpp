/*
 * Folds a growing list of file records into runs and answers by record number or frame number
 * without unfolding them. Add compares a new record with the last one, which InRun rebuilds from
 * its run, and either lengthens that run or starts another with its marks. Readers find the run,
 * then compute the record from its place in it. The public calls take mutex_; RunOf and InRun take
 * no lock and rely on the caller holding it.
 */
#include "viewer/record_index.h"

#include <algorithm>

namespace {

bool Whole(const IndexedRecord& record) {
  return record.headerBytes == kFrmHeaderSize && record.held == record.header.dataSize;
}

// Whether `next` continues a run whose last record is `last`.
bool Continues(const IndexedRecord& last, const IndexedRecord& next) {
  if (!Whole(last) || !Whole(next)) return false;
  if (next.offset != last.offset + kFrmHeaderSize + last.header.dataSize) return false;
  // The test for INT32_MAX comes first because adding 1 to it would overflow a signed integer.
  if (last.header.frameNumber == INT32_MAX ||
      next.header.frameNumber != last.header.frameNumber + 1) {
    return false;
  }
  FrmFrameHeader same = next.header;
  same.frameNumber = last.header.frameNumber;
  return same == last.header;
}

RecordMarks MarksAgainst(const IndexedRecord& before, const IndexedRecord& record) {
  RecordMarks marks;
  marks.cutShort = !Whole(record);
  // A partial header has no complete set of fields to compare, so cutShort is its sole mark.
  if (record.headerBytes < kFrmHeaderSize) return marks;
  marks.gap = before.header.frameNumber == INT32_MAX ||
              record.header.frameNumber != before.header.frameNumber + 1;
  marks.sizeChange = record.header.width != before.header.width ||
                     record.header.height != before.header.height;
  marks.typeChange = record.header.pictureType != before.header.pictureType;
  return marks;
}

}  // namespace

IndexedRecord FrmRecordIndex::InRun(const Run& run, std::size_t k) {
  IndexedRecord record = run.record;
  // With 40-byte headers and 100 bytes of data, k = 3 in a run at offset 0 gives 3 * 140 = 420.
  record.offset += k * (kFrmHeaderSize + record.header.dataSize);
  record.header.frameNumber += static_cast<int32_t>(k);
  return record;
}

void FrmRecordIndex::Add(const IndexedRecord& record) {
  const std::lock_guard lock(mutex_);
  if (!runs_.empty()) {
    Run& run = runs_.back();
    const IndexedRecord last = InRun(run, run.count - 1);
    if (Continues(last, record)) {
      ++run.count;
      ++count_;
      return;
    }
    runs_.push_back({count_, 1, record, MarksAgainst(last, record)});
  } else {
    RecordMarks marks;
    marks.cutShort = !Whole(record);
    runs_.push_back({0, 1, record, marks});
  }
  ++count_;
}

std::size_t FrmRecordIndex::Count() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

std::size_t FrmRecordIndex::Runs() const {
  const std::lock_guard lock(mutex_);
  return runs_.size();
}

const FrmRecordIndex::Run* FrmRecordIndex::RunOf(std::size_t record) const {
  if (record >= count_) return nullptr;
  // For runs starting at 0, 5 and 9, record 7 finds the run at 9 and steps back to the one at 5.
  // The first run starts at 0, so there is a run to step back to.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), record,
                                      [](std::size_t r, const Run& run) { return r < run.first; });
  return &*(after - 1);
}

std::optional<IndexedRecord> FrmRecordIndex::At(std::size_t record) const {
  const std::lock_guard lock(mutex_);
  const Run* run = RunOf(record);
  if (run == nullptr) return std::nullopt;
  return InRun(*run, record - run->first);
}

RecordMarks FrmRecordIndex::Marks(std::size_t record) const {
  const std::lock_guard lock(mutex_);
  const Run* run = RunOf(record);
  // A later record of a run follows its predecessor exactly and so has no marks.
  if (run == nullptr || record != run->first) return {};
  return run->marks;
}

std::optional<std::size_t> FrmRecordIndex::FindFrameNumber(int32_t frameNumber) const {
  const std::lock_guard lock(mutex_);
  for (const Run& run : runs_) {
    if (run.record.headerBytes < kFrmHeaderSize) continue;
    // 64 bits hold the difference of two 32-bit numbers. In a run of 5 from frame number 100, 103
    // gives k = 3.
    const int64_t k = int64_t{frameNumber} - run.record.header.frameNumber;
    if (k >= 0 && static_cast<uint64_t>(k) < run.count) return run.first + static_cast<std::size_t>(k);
  }
  return std::nullopt;
}

std::vector<std::size_t> FrmRecordIndex::MarkedRecords(std::size_t limit) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::size_t> marked;
  for (const Run& run : runs_) {
    if (marked.size() >= limit) break;
    if (run.marks.Any()) marked.push_back(run.first);
  }
  return marked;
}
