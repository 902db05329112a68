#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/frm_record_walk.h"

// The first `length` bytes of an FRM file through a descriptor of its own,
// read by offset where the walk stands; a failed read ends the data and
// keeps its error.
class DescriptorRecordSource final : public FrmRecordSource {
 public:
  DescriptorRecordSource(int descriptor, uint64_t length)
      : descriptor_(descriptor), length_(length) {}

  std::size_t Read(std::span<uint8_t> into) override;
  uint64_t Skip(uint64_t bytes) override;
  int Error() const { return error_; }

 private:
  int descriptor_;
  uint64_t length_;
  uint64_t position_ = 0;
  int error_ = 0;
};
