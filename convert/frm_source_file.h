#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/frm_record_walk.h"
#include "platform/file/file.h"

// The record walk over an open CFile; its failures raise CFileException.
class CFileRecordSource : public FrmRecordSource {
 public:
  explicit CFileRecordSource(CFile& file) : file_(file), length_(file.GetLength()) {}
  std::size_t Read(std::span<uint8_t> into) override;
  uint64_t Skip(uint64_t bytes) override;

 private:
  CFile& file_;
  uint64_t length_;
};
