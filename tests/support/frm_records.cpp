#include "tests/support/frm_records.h"

#include <cstring>

namespace torvex_test {

FrmRecord Raw8Record(int32_t width, int32_t height, const std::vector<uint8_t>& samples) {
  FrmRecord record;
  record.header.width = width;
  record.header.height = height;
  record.header.bitDepth = 8;
  record.header.pictureType = 2;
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
  std::size_t at = 0;
  while (at + kFrmHeaderSize <= bytes.size()) {
    FrmHeaderBytes header;
    std::memcpy(header.data(), bytes.data() + at, kFrmHeaderSize);
    headers.push_back(ParseFrmHeader(header));
    at += kFrmHeaderSize + headers.back().dataSize;
  }
  return headers;
}

}  // namespace torvex_test
