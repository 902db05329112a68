/*
 * Collects chunk sizes and key flags as runs and moves them to a spool file when a new run finds
 * memory full. Spooled runs are older than those in memory, which is the order ForEach relies on.
 */
#include "platform/avi/avi_index_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

AviIndexRuns::~AviIndexRuns() {
  if (spool_ >= 0) ::close(spool_);
}

bool AviIndexRuns::Add(uint32_t size, bool keyFrame) {
  const uint32_t sizeAndKey = size | (keyFrame ? kKeyBit : 0);
  // A full count starts a new run, as one more would wrap it to 0.
  if (!runs_.empty() && runs_.back().sizeAndKey == sizeAndKey && runs_.back().count != UINT32_MAX) {
    ++runs_.back().count;
  } else {
    if (runs_.size() == kMostRunsInMemory && !Spool()) return false;
    runs_.push_back({sizeAndKey, 1});
  }
  ++frames_;
  return true;
}

bool AviIndexRuns::Spool() {
  if (spool_ < 0) {
    spool_ = ::open(spoolFolder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spool_ < 0) {
      // A file system without unnamed files: a named one, gone at once.
      std::string name = spoolFolder_ + "/.avi-index-XXXXXX";
      spool_ = ::mkostemp(name.data(), O_CLOEXEC);
      if (spool_ >= 0) ::unlink(name.c_str());
    }
    if (spool_ < 0) {
      error_ = errno;
      return false;
    }
  }
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(runs_.data()),
                                       runs_.size() * sizeof(Run));
  if (const int error = WriteFullyAt(spool_, bytes, spooled_ * sizeof(Run)).error; error != 0) {
    error_ = error;
    return false;
  }
  // Counted only after a full write: on failure the runs stay in memory, and another try writes at
  // the same place.
  spooled_ += runs_.size();
  runs_.clear();
  return true;
}

void AviIndexRuns::Clear() {
  runs_ = {};
  if (spooled_ > 0 && ::ftruncate(spool_, 0) != 0) error_ = errno;
  spooled_ = 0;
  frames_ = 0;
}
