/*
 * Lets the picture-type list follow the source. FirstRecordPictureType reads a code from a
 * capture's first header, and PictureListFollow decides whether the list moves, using
 * PictureListPositionOf to turn the code into a position.
 */
#include "ui/capture_picture_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/frm_frame_header.h"
#include "frame/picture_type.h"
#include "platform/file/posix_io.h"

std::optional<int32_t> FirstRecordPictureType(const std::string& path) {
  // Kept non-blocking: nothing here waits for the other end of a pipe.
  const int descriptor = OpenWithoutWaiting(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  std::optional<int32_t> type;
  struct stat status {};
  FrmHeaderBytes bytes{};
  // The file's kind is tested on the open descriptor before the read, so a FIFO or device loses no
  // bytes.
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      ReadFully(descriptor, bytes).done == bytes.size()) {
    type = ParseFrmHeader(bytes).pictureType;
  }
  close(descriptor);
  return type;
}

int PictureListPositionOf(int32_t code) {
  for (std::size_t position = 0; position < kPictureTypeList.size(); ++position) {
    if (static_cast<int32_t>(kPictureTypeList[position].type) == code)
      return static_cast<int>(position);
  }
  return -1;
}

std::optional<int> PictureListFollow::ForSource(FileKind kind, std::optional<int32_t> captureType) {
  if (chosen_) return std::nullopt;
  if (kind == kFileKindFrm && captureType) {
    // Set even when the position is -1, so a later AVI source also replaces an empty field.
    setFromCapture_ = true;
    return PictureListPositionOf(*captureType);
  }
  if (kind == kFileKindAvi && setFromCapture_) {
    // A second AVI source in a row then leaves the list alone.
    setFromCapture_ = false;
    return 0;
  }
  return std::nullopt;
}
