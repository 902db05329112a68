#pragma once

#include <cstdint>

#include "platform/file/file.h"

// Keeps the destination to whole records: unless the run completes, the
// file is cut back to the end of its last complete record when released.
class WholeRecords {
 public:
  explicit WholeRecords(CFile& file) : file_(file) {}
  WholeRecords(const WholeRecords&) = delete;
  WholeRecords& operator=(const WholeRecords&) = delete;
  ~WholeRecords() {
    if (complete_ || !file_.IsOpen()) return;
    try {
      file_.SetLength(recordsEnd_);
    } catch (const CFileException&) {
      // The failure that stopped the run is the one reported.
    }
  }
  void RecordWritten(uint64_t size) { recordsEnd_ += size; }
  uint64_t End() const { return recordsEnd_; }
  void Complete() { complete_ = true; }

 private:
  CFile& file_;
  uint64_t recordsEnd_ = 0;
  bool complete_ = false;
};
