/*
 * Reads from a record only the part of its picture that a bitmap of the set size needs. The count
 * BytesHeld gives goes on to Read, both called with the input at the record's first data byte, and
 * Read leaves it behind the last.
 */
#include "convert/frm_picture_reader.h"

#include <algorithm>

#include "frame/frm_picture_decode.h"

uint64_t FrmPictureReader::BytesHeld(const FrmFrameHeader& header) const {
  if (header.dataSize == 0) return 0;
  return input_.BytesHeld(header.dataSize);
}

PictureRead FrmPictureReader::Read(const FrmFrameHeader& header, int32_t pictureType,
                                   uint64_t held, std::vector<uint8_t>& picture) {
  const uint64_t present = held;
  PictureRead read;
  if (present == 0) {
    read.dataEnded = true;
    return read;
  }
  // Compared in 64 bits, as width_ + 2 could overflow an int32_t. For a bitmap 640 wide, a record
  // 1920 wide is read as 642.
  read.width =
      header.width > 0 && int64_t{header.width} > int64_t{width_} + 2 ? width_ + 2 : header.width;
  read.height = header.height > 0 ? std::min(header.height, height_) : 0;
  const uint64_t recordRow = FrmSourceRowBytes(pictureType, header.width);
  const uint64_t takenRow = FrmSourceRowBytes(pictureType, read.width);
  const uint64_t wanted = takenRow * static_cast<uint64_t>(std::max(read.height, 0));
  // Room for the bytes the file really holds, whatever the header claims.
  if (picture.size() < std::min(wanted, present)) picture.resize(std::min(wanted, present));

  uint64_t consumed = 0;
  if (takenRow == recordRow) {
    const auto count = static_cast<std::size_t>(std::min(wanted, present));
    read.bytes = input_.Read({picture.data(), count});
    consumed = read.bytes;
  } else {
    for (int32_t r = 0; r < read.height; ++r) {
      const uint64_t offset = static_cast<uint64_t>(r) * recordRow;
      if (offset >= present) break;
      // Passes over the columns cut from the row before: with rows of 100 bytes and 60 taken, row
      // 1 skips 40.
      input_.Skip(offset - consumed);
      const auto count = static_cast<std::size_t>(std::min(takenRow, present - offset));
      const std::size_t got = input_.Read({picture.data() + r * takenRow, count});
      read.bytes = r * takenRow + got;
      consumed = offset + got;
      if (got < count) break;
    }
  }
  // Without this the next header would be read from the rows and columns not taken.
  input_.Skip(header.dataSize - consumed);
  return read;
}
