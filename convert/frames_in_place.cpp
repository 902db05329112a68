#include "convert/frames_in_place.h"

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <span>

#include "platform/file/posix_io.h"

namespace {

// Below this a frame's mapping and the hand-over to the pool cost more
// than the parallel page-taking gains: 640 x 480 frames went slower
// (1.11 of the whole-frame writes), 1280 x 720 and 1920 x 1080 faster.
constexpr std::size_t kLeastFrameBytes = std::size_t{2} << 20;

}  // namespace

bool FramesInPlacePay(const std::string& destination, std::size_t frameBytes) {
  if (frameBytes < kLeastFrameBytes) return false;
  struct stat status {};
  std::string where = destination;
  if (stat(destination.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return false;
  } else {
    where = std::filesystem::path(destination).parent_path().string();
    if (where.empty()) where = ".";
  }
  struct statfs system {};
  return statfs(where.c_str(), &system) == 0 && system.f_type == TMPFS_MAGIC;
}

int FrameFiller::Fill(int descriptor, uint64_t offset) {
  const std::size_t size = records_.BitmapBytes();
  if (size == 0) return 0;
  // The mapping ends within the file, so no access to it can pass its end.
  if (ftruncate(descriptor, static_cast<off_t>(offset + size)) != 0) return errno;
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t mapStart = offset / page * page;
  const auto mapBytes = static_cast<std::size_t>(offset + size - mapStart);
  void* mapping = mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor,
                       static_cast<off_t>(mapStart));
  if (mapping == MAP_FAILED) {
    // Opened for writes alone.
    return errno == EACCES ? FillByWrites(descriptor, offset) : errno;
  }
  const int failure = FillMapped(offset, mapping, mapStart);
  munmap(mapping, mapBytes);
  return failure;
}

int FrameFiller::FillMapped(uint64_t offset, void* mapping, uint64_t mapStart) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uint8_t* const bitmap = static_cast<uint8_t*>(mapping) + (offset - mapStart);
  const auto takePages = [bitmap, page](std::size_t first, std::size_t end) {
    const uintptr_t from = reinterpret_cast<uintptr_t>(bitmap + first) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(bitmap + end) + page - 1) / page * page;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0) return 0;
    // A page the file system could not give.
    return errno == EFAULT ? ENOSPC : errno;
  };
  return records_.DecodeTakenInto(bitmap, takePages, {});
}

int FrameFiller::FillByWrites(int descriptor, uint64_t offset) {
  // Zeroed: the decoding leaves the row padding as it is.
  if (bands_.size() != records_.BitmapBytes()) bands_.assign(records_.BitmapBytes(), 0);
  return records_.DecodeTakenInto(bands_.data(), {}, [&](std::size_t first, std::size_t end) {
    return WriteFullyAt(descriptor, std::span<const uint8_t>(bands_).subspan(first, end - first),
                        offset + first)
        .error;
  });
}
