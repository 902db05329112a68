#include "frame/frm_record_walk.h"

namespace {

thread_local std::vector<FrmWalkNote> lastNotes;

}  // namespace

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

std::string FrmWalkNote::Text() const {
  const bool piece = kind == Kind::kHeaderPiece;
  return "record " + std::to_string(record) + " at offset " + std::to_string(offset) +
         ": expected " + std::to_string(expected) + (piece ? " header bytes" : " data bytes") +
         ", found " + std::to_string(found) +
         (piece ? " (a piece of a header past the last whole record)"
                : " (cut short by the end of the file)");
}

FrmRecordCount CountFrmRecords(FrmRecordSource& source) {
  FrmRecordCount count;
  FrmHeaderBytes buffer{};
  uint64_t offset = 0;
  for (;;) {
    const std::size_t delivered = ReadFrmHeader(source, buffer);
    if (delivered == 0) break;
    const uint32_t record = count.records++;
    if (delivered < buffer.size()) {
      count.notes.push_back(
          {FrmWalkNote::Kind::kHeaderPiece, record, offset, buffer.size(), delivered});
      break;
    }
    const FrmFrameHeader header = ParseFrmHeader(buffer);
    count.lastCompleteHeader = header;
    const uint64_t skipped = source.Skip(header.dataSize);
    if (skipped > 0) ++count.pictures;
    if (skipped < header.dataSize) {
      count.notes.push_back(
          {FrmWalkNote::Kind::kDataCutShort, record, offset, header.dataSize, skipped});
    }
    offset += delivered + skipped;
  }
  lastNotes = count.notes;
  return count;
}

const std::vector<FrmWalkNote>& LastFrmWalkNotes() { return lastNotes; }
