#include "platform/file/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/file/file_fault_check.h"
#include "platform/file/posix_io.h"

namespace {

int OpenFlagsFor(unsigned flags) {
  int result = O_CLOEXEC;
  result |= (flags & CFile::modeWrite) ? O_WRONLY : O_RDONLY;
  if (flags & CFile::modeCreate) result |= O_CREAT;
  if ((flags & CFile::modeCreate) && (flags & CFile::modeCreateNew)) result |= O_EXCL;
  return result;
}

}  // namespace

CFile::~CFile() {
  if (fd_ < 0) return;
  ReleaseReserve();
  ::close(fd_);
}

bool CFile::Open(const std::string& path, unsigned flags, CFileException* error) {
  if (fd_ >= 0) {
    ReleaseReserve();
    ::close(fd_);
    fd_ = -1;
  }
  std::error_code absoluteError;
  const std::filesystem::path full =
      path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, absoluteError);
  path_ = full.empty() || absoluteError ? path : full.string();
  const auto refuse = [&](int errorNumber) {
    if (error) {
      *error = CFileException(CFileException::CauseFromErrno(errorNumber), path_, errorNumber);
    }
    return false;
  };
  if (path.empty()) return refuse(ENOENT);

  const int openFlags = OpenFlagsFor(flags);
  // A created file is locked before it is cut, so a second writer leaves
  // it intact.
  const int fd = (flags & modeCreate)
                     ? OpenDestination(path.c_str(), openFlags, !(flags & modeNoTruncate))
                     : OpenWithoutWaiting(path.c_str(), openFlags);
  if (fd < 0) return refuse(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int errorNumber = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    return refuse(errorNumber);
  }
  // The exclusive sharing mode is an advisory lock: it keeps out other
  // openers that lock, such as a second conversion of the same file.
  if (!(flags & modeCreate) && (flags & shareExclusive)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int errorNumber = errno;
      ::close(fd);
      return refuse(errorNumber);
    }
  }
  fd_ = fd;
  return true;
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
  if (fd_ < 0) Fail(EBADF);
  const IoResult read = ReadFully(fd_, {static_cast<uint8_t*>(buffer), count});
  if (read.error != 0) Fail(read.error);
  return static_cast<uint32_t>(read.done);
}

void CFile::Write(const void* buffer, uint32_t count) {
  if (fd_ < 0) Fail(EBADF);
  const IoResult written = WriteFully(fd_, {static_cast<const uint8_t*>(buffer), count});
  if (written.error != 0) Fail(written.error);
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
  if (fd_ < 0) Fail(EBADF);
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) {
    if (errno == EINVAL) throw CFileException(CFileException::badSeek, path_);
    Fail(errno);
  }
  return static_cast<uint64_t>(position);
}

uint64_t CFile::GetPosition() const {
  if (fd_ < 0) Fail(EBADF);
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) Fail(errno);
  return static_cast<uint64_t>(position);
}

uint64_t CFile::GetLength() const {
  if (fd_ < 0) Fail(EBADF);
  struct stat status {};
  if (::fstat(fd_, &status) != 0) Fail(errno);
  return static_cast<uint64_t>(status.st_size);
}

bool CFile::IsRegularFile() const {
  if (fd_ < 0) Fail(EBADF);
  struct stat status {};
  if (::fstat(fd_, &status) != 0) Fail(errno);
  return S_ISREG(status.st_mode);
}

bool CFile::IsDirectory() const {
  if (fd_ < 0) Fail(EBADF);
  struct stat status {};
  if (::fstat(fd_, &status) != 0) Fail(errno);
  return S_ISDIR(status.st_mode);
}

bool CFile::IsNullDevice() const {
  if (fd_ < 0) Fail(EBADF);
  return ::IsNullDevice(fd_);
}

FileStamp CFile::GetStamp() const {
  if (fd_ < 0) Fail(EBADF);
  return StampOf(fd_);
}

void CFile::SetLength(uint64_t length) {
  if (fd_ < 0) Fail(EBADF);
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) Fail(errno);
}

void CFile::Reserve(uint64_t length) {
  if (fd_ < 0 || length <= reserved_) return;
  // A file in memory has no room on disk to lay out: reserving would only
  // clear, ahead of the writes, the pages they fill.
  struct statfs system {};
  if (::fstatfs(fd_, &system) == 0 && system.f_type == TMPFS_MAGIC) return;
  // A reservation that does not fit would take the whole disk at once, and
  // a failed one may keep what it got.
  struct statvfs room {};
  if (::fstatvfs(fd_, &room) != 0 ||
      length > static_cast<uint64_t>(room.f_bavail) * room.f_frsize) {
    return;
  }
  reserved_ = length;
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0) {
    ReleaseReserve();
  }
}

void CFile::ReleaseReserve() {
  if (reserved_ == 0) return;
  reserved_ = 0;
  // Cutting a file to its own length frees the blocks past its end.
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
    ::ftruncate(fd_, status.st_size);
  }
}

void CFile::Flush() {
  if (fd_ < 0) Fail(EBADF);
  if (const int injected = FileCallFailure(FileOperation::kFlush)) Fail(injected);
  // Files that cannot be synchronised (pipes, devices) have nothing to flush.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
}

void CFile::Close() {
  if (fd_ < 0) return;
  ReleaseReserve();
  const int fd = fd_;
  fd_ = -1;
  const int injected = FileCallFailure(FileOperation::kClose);
  // On Linux the descriptor is released even when close reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno);
  if (injected) Fail(injected);
}

void CFile::Fail(int error) const {
  throw CFileException(CFileException::CauseFromErrno(error), path_, error);
}
