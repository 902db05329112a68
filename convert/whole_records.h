#pragma once

#include <unistd.h>

#include <cstdint>

#include "platform/file/file.h"

// Keeps the destination to whole records. It is opened without being cut:
// its old contents go only when the first record is ready (Start) or the
// run completes. Unless the run completes, the file is cut back to the end
// of its last complete record when released; one the run created is
// removed when no record was written into it, and one it did not create is
// left as it was when no record was ready.
class WholeRecords {
 public:
  explicit WholeRecords(CFile& file) : file_(file) {}
  WholeRecords(const WholeRecords&) = delete;
  WholeRecords& operator=(const WholeRecords&) = delete;
  ~WholeRecords() {
    if (complete_ || !file_.IsOpen()) return;
    try {
      if (created_ && count_ == 0) {
        // Removed while still locked, so no other writer's file goes.
        ::unlink(file_.GetFilePath().c_str());
      } else if (started_) {
        file_.SetLength(recordsEnd_);
      }
    } catch (const CFileException&) {
      // The failure that stopped the run is the one reported.
    }
  }
  // Whether the run created the file it opened.
  void Opened(bool created) { created_ = created; }
  // The first record is ready: the old contents of a regular file go.
  void Start() {
    if (!started_ && file_.IsRegularFile()) file_.SetLength(0);
    started_ = true;
  }
  void RecordWritten(uint64_t size) {
    recordsEnd_ += size;
    ++count_;
  }
  uint64_t End() const { return recordsEnd_; }
  uint64_t Count() const { return count_; }
  void Complete() {
    Start();
    complete_ = true;
  }

 private:
  CFile& file_;
  bool created_ = false;
  bool started_ = false;
  bool complete_ = false;
  uint64_t recordsEnd_ = 0;
  uint64_t count_ = 0;
};
