/*
 * Answers the record walk's reads, skips and size questions from a CFile, against the length taken
 * at construction.
 */
#include "convert/frm_source_file.h"

#include <algorithm>

std::size_t CFileRecordSource::Read(std::span<uint8_t> into) {
  return file_.Read(into.data(), static_cast<uint32_t>(into.size()));
}

uint64_t CFileRecordSource::Skip(uint64_t bytes) {
  const uint64_t from = file_.Seek(static_cast<int64_t>(bytes), CFile::current) - bytes;
  // A skip of 40 from 90 in a 100-byte file reports 10.
  return from < length_ ? std::min(bytes, length_ - from) : 0;
}

uint64_t CFileRecordSource::BytesHeld(uint64_t dataSize) {
  const uint64_t position = file_.GetPosition();
  return std::min(dataSize, length_ > position ? length_ - position : 0);
}
