/*
 * A file is opened once, and every later read is held to the length seen then. ReadAt only answers
 * true or false and leaves the system's error in lastError_; ReadFailure puts that together with
 * the request and the file's present state. It therefore belongs directly after the read that
 * failed, before another one replaces the error.
 */
#include "platform/avi/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file/posix_io.h"

namespace {

AviReadFailure OpenFailure(std::string found) {
  return {AviReadFailure::Kind::kSystem, 0, "the file", "a regular file open for reading",
          std::move(found)};
}

// For modes already known not to be a regular file's; character and block devices share the last
// answer.
const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

// The open does not wait for the writer of a pipe, which is then refused as
// anything but a regular file is.
AviParsed<std::unique_ptr<InputFile>> InputFile::Open(const char* path) {
  const int descriptor = OpenWithoutWaiting(path, O_RDONLY);
  if (descriptor < 0) return OpenFailure(std::strerror(errno));
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    close(descriptor);
    return OpenFailure(std::strerror(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(descriptor);
    return OpenFailure(KindOfFile(status.st_mode));
  }
  // From here the object owns the descriptor. The constructor is private, so make_unique cannot
  // reach it.
  return std::unique_ptr<InputFile>(new InputFile(descriptor, StampOf(descriptor)));
}

InputFile::~InputFile() { close(descriptor_); }

bool InputFile::ReadAt(uint64_t offset, std::span<uint8_t> destination) const {
  // Subtracting avoids the wrap that offset plus size could have. With length 100, 8 bytes at 96
  // are refused, since only 4 remain.
  if (offset > length_ || destination.size() > length_ - offset) return false;
  const IoResult read = ReadFullyAt(descriptor_, destination, offset);
  lastError_ = read.error;
  return read.done == destination.size();
}

uint64_t InputFile::NextData(uint64_t offset) const {
  if (offset >= length_) return length_;
  const off_t data = lseek(descriptor_, static_cast<off_t>(offset), SEEK_DATA);
  // Data may begin past the length taken at opening if the file has grown since.
  if (data >= 0) return std::min(static_cast<uint64_t>(data), length_);
  // ENXIO means that no data follows; after another error the caller simply reads on from
  // `offset`.
  return errno == ENXIO ? length_ : offset;
}

AviReadFailure InputFile::ReadFailure(uint64_t offset, uint64_t size, std::string subject) const {
  AviReadFailure failure{AviReadFailure::Kind::kSystem, offset, std::move(subject),
                         std::to_string(size) + " bytes", ""};
  struct stat status {};
  // Tested first because ReadAt refuses such a request without setting lastError_, which may still
  // hold an earlier read's error. It also keeps offset + size below from wrapping.
  if (offset > length_ || size > length_ - offset) {
    failure.kind = AviReadFailure::Kind::kFormat;
    failure.found = "the end of the file at " + std::to_string(length_);
  } else if (lastError_ != 0) {
    failure.found = std::strerror(lastError_);
  } else if (fstat(descriptor_, &status) == 0 &&
             static_cast<uint64_t>(status.st_size) < offset + size) {
    failure.found = "a file cut to " + std::to_string(status.st_size) + " bytes since it opened";
  } else if (!Unchanged()) {
    failure.found = "a file changed since it opened";
  } else {
    failure.found = "fewer bytes than the file held when it opened";
  }
  return failure;
}
