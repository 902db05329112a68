#include "platform/avi/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// The open does not wait for the writer of a pipe, which is then refused as
// anything but a regular file is.
std::unique_ptr<InputFile> InputFile::Open(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<InputFile>(
      new InputFile(descriptor, static_cast<uint64_t>(status.st_size)));
}

InputFile::~InputFile() { close(descriptor_); }

bool InputFile::ReadAt(uint64_t offset, std::span<uint8_t> destination) const {
  if (offset > length_ || destination.size() > length_ - offset) return false;
  std::size_t done = 0;
  while (done < destination.size()) {
    const ssize_t got = pread(descriptor_, destination.data() + done, destination.size() - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}
