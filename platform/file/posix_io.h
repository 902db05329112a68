#pragma once

// The system calls under the file classes: transfers resumed after signals
// and short counts, opens that never wait for the other end of a pipe, and
// the opening of a destination that another writer cannot share.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct IoResult {
  std::size_t done = 0;  // bytes transferred
  int error = 0;         // errno of the call that failed; 0 when none did
};

// Reads until `into` is full or the file ends.
IoResult ReadFully(int descriptor, std::span<uint8_t> into);
IoResult ReadFullyAt(int descriptor, std::span<uint8_t> into, uint64_t offset);
// Writes all bytes; a call that takes none fails with ENOSPC.
IoResult WriteFully(int descriptor, std::span<const uint8_t> bytes);
IoResult WriteFullyAt(int descriptor, std::span<const uint8_t> bytes, uint64_t offset);
// Writes all parts in order; the parts are advanced past what was written.
IoResult WriteGathered(int descriptor, std::span<iovec> parts);

// open(2) that does not wait for the writer or reader of a FIFO; the
// descriptor blocks as usual afterwards. -1 with errno on failure.
int OpenWithoutWaiting(const char* path, int flags, mode_t mode = 0666);

// Opens a file to be written from its start (`flags` holds the access mode
// and O_CREAT or O_EXCL as wanted, never O_TRUNC), without waiting for the
// reader of a FIFO. A regular file is locked against every other such
// opener (flock; EWOULDBLOCK when held) before it is cut to length 0 when
// `truncate` says so. -1 with errno on failure.
int OpenDestination(const char* path, int flags, bool truncate);

// Why a destination could not be opened, from the errno of the open: the
// lock of OpenDestination held (EWOULDBLOCK), a destination the writers
// refuse for being neither a regular file nor the null device (ENXIO), else
// the system's text.
std::string OpenFailureText(int error);

// Whether the open file is the null device (character device 1, 3).
bool IsNullDevice(int descriptor);

// What tells one state of a file's contents from a later one: its length
// and the time of its last change.
struct FileStamp {
  uint64_t length = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The open file's stamp; a default one when the system cannot tell.
FileStamp StampOf(int descriptor);
