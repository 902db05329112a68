#include "platform/avi/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file/posix_io.h"

// The open does not wait for the writer of a pipe, which is then refused as
// anything but a regular file is.
std::unique_ptr<InputFile> InputFile::Open(const char* path) {
  const int descriptor = OpenWithoutWaiting(path, O_RDONLY);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<InputFile>(
      new InputFile(descriptor, static_cast<uint64_t>(status.st_size)));
}

InputFile::~InputFile() { close(descriptor_); }

bool InputFile::ReadAt(uint64_t offset, std::span<uint8_t> destination) const {
  if (offset > length_ || destination.size() > length_ - offset) return false;
  return ReadFullyAt(descriptor_, destination, offset).done == destination.size();
}
