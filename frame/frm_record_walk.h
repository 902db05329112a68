#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "frame/frm_frame_header.h"

// Where FRM records are read from: a file, or memory in tests.
class FrmRecordSource {
 public:
  virtual ~FrmRecordSource() = default;
  // Delivers up to into.size() bytes; 0 at the end of the data.
  virtual std::size_t Read(std::span<uint8_t> into) = 0;
  // Moves forward; moving past the end is allowed (later reads deliver 0).
  virtual void Skip(uint64_t bytes) = 0;
};

// Reads up to 40 header bytes into `buffer`. A short read replaces only the
// start of the buffer; the rest keeps the previous header's bytes.
// Returns the bytes delivered.
std::size_t ReadFrmHeader(FrmRecordSource& source, FrmHeaderBytes& buffer);

struct FrmRecordCount {
  uint32_t records = 0;  // a trailing piece of a header counts as a record
  std::optional<FrmFrameHeader> lastCompleteHeader;
};

// Walks all records from the source's current position: read a header,
// skip its dataSize, until a read delivers nothing.
FrmRecordCount CountFrmRecords(FrmRecordSource& source);
