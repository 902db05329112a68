/*
 * Repeats system calls until a whole request is through, so callers need not handle signals or
 * short counts. Each transfer function hands Transfer a step that makes one call from the position
 * reached; Transfer alone decides whether to go on, stop at the end of the data or report an
 * error. The openers follow another convention, -1 with errno, and OpenDestination builds on
 * OpenWithoutWaiting by adding the lock and the cut to length 0.
 */
#include "platform/file/posix_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Calls `step(done)` until `count` bytes are through, a step fails other
// than by EINTR, or (for reads) the data ends.
template <typename Step>
IoResult Transfer(std::size_t count, bool zeroIsFull, Step step) {
  IoResult result;
  while (result.done < count) {
    const ssize_t got = step(result.done);
    if (got < 0) {
      // An interrupted call moved nothing, so `done` is unchanged and the same step is repeated.
      if (errno == EINTR) continue;
      result.error = errno;
      break;
    }
    if (got == 0) {
      // A write that takes nothing would otherwise be repeated for ever; for a read, 0 is the
      // plain end of the data and no error.
      if (zeroIsFull) result.error = ENOSPC;
      break;
    }
    result.done += static_cast<std::size_t>(got);
  }
  return result;
}

int CloseKeepingErrno(int descriptor) {
  // close() may overwrite errno, and the caller reports the failure that came before it.
  const int error = errno;
  close(descriptor);
  errno = error;
  return -1;
}

}  // namespace

IoResult ReadFully(int descriptor, std::span<uint8_t> into) {
  return Transfer(into.size(), false, [&](std::size_t done) {
    return read(descriptor, into.data() + done, into.size() - done);
  });
}

IoResult ReadFullyAt(int descriptor, std::span<uint8_t> into, uint64_t offset) {
  return Transfer(into.size(), false, [&](std::size_t done) {
    return pread(descriptor, into.data() + done, into.size() - done,
                 static_cast<off_t>(offset + done));
  });
}

IoResult WriteFully(int descriptor, std::span<const uint8_t> bytes) {
  return Transfer(bytes.size(), true, [&](std::size_t done) {
    return write(descriptor, bytes.data() + done, bytes.size() - done);
  });
}

IoResult WriteFullyAt(int descriptor, std::span<const uint8_t> bytes, uint64_t offset) {
  return Transfer(bytes.size(), true, [&](std::size_t done) {
    return pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                  static_cast<off_t>(offset + done));
  });
}

IoResult WriteGathered(int descriptor, std::span<iovec> parts) {
  std::size_t total = 0;
  for (const iovec& part : parts) total += part.iov_len;
  std::size_t first = 0;
  // Transfer runs this step only while bytes are left, so the search for a part that is not empty
  // stops inside `parts`, even when empty parts stand among them.
  return Transfer(total, true, [&](std::size_t) {
    while (parts[first].iov_len == 0) ++first;
    const ssize_t written =
        writev(descriptor, parts.data() + first, static_cast<int>(parts.size() - first));
    std::size_t left = written > 0 ? static_cast<std::size_t>(written) : 0;
    // With parts of 4 and 6 bytes and 5 written, the first becomes empty and the second moves on
    // by 1 with 5 left.
    for (std::size_t i = first; i < parts.size() && left > 0; ++i) {
      const std::size_t taken = left < parts[i].iov_len ? left : parts[i].iov_len;
      parts[i].iov_base = static_cast<uint8_t*>(parts[i].iov_base) + taken;
      parts[i].iov_len -= taken;
      left -= taken;
    }
    return written;
  });
}

int OpenWithoutWaiting(const char* path, int flags, mode_t mode) {
  int descriptor;
  do {
    descriptor = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return -1;
  // O_NONBLOCK served the open alone; it is cleared unless the caller asked for it.
  if ((flags & O_NONBLOCK) == 0 &&
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    return CloseKeepingErrno(descriptor);
  }
  return descriptor;
}

int OpenDestination(const char* path, int flags, bool truncate) {
  const int descriptor = OpenWithoutWaiting(path, flags);
  if (descriptor < 0) return -1;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return CloseKeepingErrno(descriptor);
  // Devices and pipes hold nothing that a second writer could mix.
  if (!S_ISREG(status.st_mode)) return descriptor;
  int locked;
  do {
    locked = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // The cut comes after the lock: O_TRUNC in the open would empty a file that another writer still
  // holds.
  if (locked != 0 || (truncate && ftruncate(descriptor, 0) != 0)) {
    return CloseKeepingErrno(descriptor);
  }
  return descriptor;
}

std::string OpenFailureText(int error) {
  if (error == EWOULDBLOCK) return "the file is in use: another conversion is writing it";
  if (error == ENXIO) return "not a regular file: a pipe, socket or device other than the null one";
  return std::strerror(error);
}

bool IsNullDevice(int descriptor) {
  struct stat status {};
  // Block devices have numbers of their own, so the type is tested as well.
  return fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode) &&
         status.st_rdev == makedev(1, 3);
}

FileStamp StampOf(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return {};
  return {static_cast<uint64_t>(status.st_size), status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}
