#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/file_kind.h"

// The picture type of the first record of the FRM capture at `path`, read
// without waiting: none when the file cannot be opened or read, holds no
// whole first header, or is no regular file (the bytes of a FIFO or a device
// belong to the run that reads them).
std::optional<int32_t> FirstRecordPictureType(const std::string& path);

// The picture-type list's position that shows a capture of type `code`:
// its entry, or -1 (an empty field: each record decoded as its own type)
// for a type the list does not offer.
int PictureListPositionOf(int32_t code);

// Whether and how the dialog's picture-type list follows its source: until
// the user chooses in the list, an FRM source that can be read sets it to
// the type of its first record, and a later AVI source puts back UYVY where
// a capture had set it.
class PictureListFollow {
 public:
  // The position the list takes for a source taken over, of `kind` and, for
  // a readable capture, its first record's `captureType`; none leaves the
  // list as it is.
  std::optional<int> ForSource(FileKind kind, std::optional<int32_t> captureType);
  // The user's own choice: kept from now on.
  void UserChose() { chosen_ = true; }

 private:
  bool chosen_ = false;
  bool setFromCapture_ = false;
};
