/*
 * Builds FRM records in memory, joins them into file bytes, and recovers their headers by running
 * the record walk over such bytes.
 */
#include "tests/support/frm_records.h"

#include <optional>

#include "frame/frm_record_walk.h"
#include "tests/support/memory_record_source.h"

namespace torvex_test {

FrmRecord Raw8Record(int32_t width, int32_t height, const std::vector<uint8_t>& samples) {
  FrmRecord record;
  record.header.width = width;
  record.header.height = height;
  record.header.bitDepth = 8;
  record.header.pictureType = 2;
  // The size follows the samples given, not width x height, so a record can claim a picture larger
  // than its data: 16384x10922 with 64 samples stores 64.
  record.header.dataSize = static_cast<uint32_t>(samples.size());
  record.data = samples;
  return record;
}

std::vector<uint8_t> FrmBytes(const std::vector<FrmRecord>& records) {
  std::vector<uint8_t> bytes;
  for (const FrmRecord& record : records) {
    const FrmHeaderBytes header = SerializeFrmHeader(record.header);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), record.data.begin(), record.data.end());
  }
  return bytes;
}

std::vector<FrmFrameHeader> FrmHeaders(const std::vector<uint8_t>& bytes) {
  std::vector<FrmFrameHeader> headers;
  MemoryRecordSource source(bytes);
  FrmRecordWalk walk(source);
  while (const std::optional<FrmWalkedRecord> record = walk.Next()) {
    // A header piece is not a whole header, so it adds nothing to the result.
    if (record->kind != FrmWalkedRecord::Kind::kHeaderPiece) headers.push_back(record->header);
  }
  return headers;
}

}  // namespace torvex_test
