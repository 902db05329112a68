#include "frame/frm_record_walk.h"

std::size_t ReadFrmHeader(FrmRecordSource& source, FrmHeaderBytes& buffer) {
  // A source may deliver a header in pieces; only the end of the data ends it.
  std::size_t delivered = 0;
  while (delivered < buffer.size()) {
    const std::size_t got = source.Read(std::span<uint8_t>(buffer).subspan(delivered));
    if (got == 0) break;
    delivered += got;
  }
  return delivered;
}

FrmRecordCount CountFrmRecords(FrmRecordSource& source) {
  FrmRecordCount count;
  FrmHeaderBytes buffer{};
  for (;;) {
    const std::size_t delivered = ReadFrmHeader(source, buffer);
    if (delivered == 0) break;
    ++count.records;
    const FrmFrameHeader header = ParseFrmHeader(buffer);
    if (delivered == buffer.size()) count.lastCompleteHeader = header;
    source.Skip(header.dataSize);
  }
  return count;
}
