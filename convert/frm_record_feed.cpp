/*
 * Steps through a capture record by record, reading a header and then its picture, and can look
 * ahead for a picture without moving on.
 */
#include "convert/frm_record_feed.h"

FrmRecordStep FrmRecordFeed::Next() {
  FrmRecordStep step;
  FrmHeaderBytes headerBytes{};
  if (frm_.Read(headerBytes.data(), kFrmHeaderSize) < kFrmHeaderSize) return step;
  step.header = ParseFrmHeader(headerBytes);
  if (step.header.dataSize == 0) {
    step.kind = FrmRecordStep::Kind::kNoData;
    return step;
  }
  step.pictureType = selected_ ? static_cast<int32_t>(*selected_) : step.header.pictureType;
  step.read = pictures_.Read(step.header, step.pictureType);
  if (!step.read.dataEnded) step.kind = FrmRecordStep::Kind::kPicture;
  return step;
}

bool FrmRecordFeed::PictureFollows() {
  const uint64_t position = frm_.GetPosition();
  const uint64_t length = frm_.GetLength();
  bool follows = false;
  FrmHeaderBytes headerBytes{};
  while (frm_.Read(headerBytes.data(), kFrmHeaderSize) == kFrmHeaderSize) {
    if (ParseFrmHeader(headerBytes).dataSize != 0) {
      // A header that ends the file has no picture byte behind it, whatever its dataSize.
      follows = frm_.GetPosition() < length;
      break;
    }
  }
  // Back to where the look began, so that Next() still meets the records passed.
  frm_.Seek(static_cast<int64_t>(position), CFile::begin);
  return follows;
}
