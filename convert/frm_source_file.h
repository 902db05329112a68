#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/frm_record_walk.h"
#include "platform/file/file.h"

// The records of an FRM file read forward only, with what the input holds
// of a record's data: a file of known length, or a stream.
class FrmRecordInput : public FrmRecordSource {
 public:
  // Of `dataSize` data bytes starting at the current position, those the
  // input holds.
  virtual uint64_t BytesHeld(uint64_t dataSize) = 0;
};

// The record walk over an open CFile; its failures raise CFileException.
class CFileRecordSource : public FrmRecordInput {
 public:
  explicit CFileRecordSource(CFile& file) : file_(file), length_(file.GetLength()) {}
  std::size_t Read(std::span<uint8_t> into) override;
  uint64_t Skip(uint64_t bytes) override;
  uint64_t BytesHeld(uint64_t dataSize) override;

 private:
  CFile& file_;
  uint64_t length_;
};
