#include "convert/frm_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "frame/frm_frame_header.h"
#include "frame/frm_record_walk.h"
#include "platform/file/posix_io.h"

namespace {

void NoteFrameNumber(FrmInfo& info, std::optional<int32_t>& previous, int32_t number) {
  if (!info.firstFrame || number < *info.firstFrame) info.firstFrame = number;
  if (!info.lastFrame || number > *info.lastFrame) info.lastFrame = number;
  if (previous) {
    const int64_t step = int64_t{number} - *previous;
    if (step > 1) info.gaps.push_back({*previous + 1, step - 1});
    if (step < 1) ++info.backwardSteps;
  }
  previous = number;
}

// The file's first `length` bytes through its descriptor, read where the
// walk stands; a failed read ends the data and keeps its error.
class DescriptorRecordSource : public FrmRecordSource {
 public:
  DescriptorRecordSource(int descriptor, uint64_t length)
      : descriptor_(descriptor), length_(length) {}

  std::size_t Read(std::span<uint8_t> into) override {
    if (position_ >= length_ || error_ != 0) return 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<uint64_t>(into.size(), length_ - position_));
    const IoResult got = ReadFullyAt(descriptor_, into.first(wanted), position_);
    error_ = got.error;
    position_ += got.done;
    return got.done;
  }
  uint64_t Skip(uint64_t bytes) override {
    const uint64_t held = position_ < length_ ? std::min(bytes, length_ - position_) : 0;
    position_ += bytes;
    return held;
  }
  int Error() const { return error_; }

 private:
  int descriptor_;
  uint64_t length_;
  uint64_t position_ = 0;
  int error_ = 0;
};

}  // namespace

std::variant<FrmInfo, std::string> ReadFrmInfo(const std::string& path) {
  const int fd = OpenWithoutWaiting(path.c_str(), O_RDONLY);
  if (fd < 0) return std::string(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::string(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return std::string(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) return std::string("not a regular file");

  FrmInfo info;
  info.fileBytes = static_cast<uint64_t>(status.st_size);
  std::optional<int32_t> previous;
  DescriptorRecordSource source(fd, info.fileBytes);
  FrmRecordWalk walk(source);
  while (const std::optional<FrmWalkedRecord> record = walk.Next()) {
    if (record->kind == FrmWalkedRecord::Kind::kHeaderPiece) {
      info.bytesAfterLastRecord = record->headerBytes;
      break;
    }
    const FrmFrameHeader& header = record->header;
    ++info.sizes[{header.width, header.height}];
    ++info.types[header.pictureType];
    ++info.bitDepths[header.bitDepth];
    NoteFrameNumber(info, previous, header.frameNumber);
    if (record->kind == FrmWalkedRecord::Kind::kWithoutData) {
      ++info.recordsWithoutData;
    } else if (record->kind == FrmWalkedRecord::Kind::kCutShort) {
      ++info.cutShortRecords;
    } else {
      ++info.wholeRecords;
    }
  }
  if (source.Error() != 0) return std::string(std::strerror(source.Error()));
  return info;
}
