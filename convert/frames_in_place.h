#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/frm_read_ahead.h"

// Whether frames of `frameBytes` (the largest of a run) written into AVI
// files at `destination` are better put into the files by the pool's
// threads, each its own band of every frame, than written whole by one
// thread: a regular file (or one to be created) on tmpfs, whose writes
// wait mostly on the kernel's taking of fresh pages, which the threads then
// take in parallel, and frames large enough to outweigh a mapping of their
// own. On a disk's file system one thread's writes are faster.
bool FramesInPlacePay(const std::string& destination, std::size_t frameBytes);

// Puts the pictures of a read-ahead that decodes at take into the files,
// band by band on the read-ahead's pool.
class FrameFiller {
 public:
  explicit FrameFiller(FrmReadAhead& records) : records_(records) {}

  // Decodes the picture taken last into the file `descriptor` at `offset`
  // (its BitmapBytes() bytes) through a shared mapping of the frame's pages
  // made for this frame alone. Each band first has the system give its
  // pages, which fails with an error where the file system is full instead
  // of a signal at the access. A file that cannot be mapped takes each band
  // by a write at its offset. 0, or the errno of what failed.
  int Fill(int descriptor, uint64_t offset);

 private:
  int FillMapped(uint64_t offset, void* mapping, uint64_t mapStart);
  int FillByWrites(int descriptor, uint64_t offset);

  FrmReadAhead& records_;
  std::vector<uint8_t> bands_;  // the bitmap of the writes at offsets
};
