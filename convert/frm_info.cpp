#include "convert/frm_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/frm_frame_header.h"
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
  uint64_t offset = 0;
  while (offset < info.fileBytes) {
    FrmHeaderBytes bytes{};
    const IoResult got = ReadFullyAt(fd, bytes, offset);
    if (got.error != 0) return std::string(std::strerror(got.error));
    if (got.done < bytes.size()) {
      info.bytesAfterLastRecord = got.done;
      break;
    }
    const FrmFrameHeader header = ParseFrmHeader(bytes);
    offset += kFrmHeaderSize;
    ++info.sizes[{header.width, header.height}];
    ++info.types[header.pictureType];
    ++info.bitDepths[header.bitDepth];
    NoteFrameNumber(info, previous, header.frameNumber);
    if (header.dataSize == 0) {
      ++info.recordsWithoutData;
    } else if (info.fileBytes - offset < header.dataSize) {
      ++info.cutShortRecords;
    } else {
      ++info.wholeRecords;
    }
    offset += header.dataSize;
  }
  return info;
}
