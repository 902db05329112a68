#include "frame/frm_record_walk.h"

#include "frame/frm_picture_decode.h"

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

uint64_t FrmLeftOutRule::Needed(const FrmFrameHeader& header) const {
  if (header.width <= 0 || header.height <= 0) return 0;
  const int32_t type = decodedAs_ ? static_cast<int32_t>(*decodedAs_) : header.pictureType;
  const uint64_t row = HasFrmDecoding(type) ? FrmSourceRowBytes(type, header.width)
                                            : static_cast<uint64_t>(header.width);
  return row * static_cast<uint64_t>(header.height);
}

bool FrmLeftOutRule::LeavesOut(const FrmFrameHeader& header, uint64_t held) {
  const std::pair<int32_t, int32_t> size{header.width, header.height};
  if (keptSize_ && size != *keptSize_ && held < Needed(header)) return true;
  keptSize_ = size;
  return false;
}

FrmRecordCount CountFrmRecords(FrmRecordSource& source, std::optional<PictureType> decodedAs,
                               const std::function<bool()>& stopRequested) {
  // Records between stop requests: a few milliseconds of headers alone.
  constexpr uint32_t kRecordsBetweenStopChecks = 4096;
  FrmRecordCount count;
  FrmLeftOutRule rule(decodedAs);
  FrmHeaderBytes buffer{};
  uint64_t offset = 0;
  for (;;) {
    if (stopRequested && count.records > 0 && count.records % kRecordsBetweenStopChecks == 0 &&
        stopRequested()) {
      count.stopped = true;
      break;
    }
    const std::size_t delivered = ReadFrmHeader(source, buffer);
    if (delivered == 0) break;
    const uint32_t record = count.records++;
    if (delivered < buffer.size()) {
      count.notes.push_back(
          {FrmWalkNote::Kind::kHeaderPiece, record, offset, buffer.size(), delivered});
      break;
    }
    const FrmFrameHeader header = ParseFrmHeader(buffer);
    const uint64_t skipped = source.Skip(header.dataSize);
    if (rule.LeavesOut(header, skipped)) {
      if (count.leftOut++ == 0) {
        count.firstLeftOut = FrmLeftOutRecord{record,        offset,
                                              header.width,  header.height,
                                              rule.Needed(header), skipped};
      }
    } else {
      count.lastCompleteHeader = header;
      count.lastCompleteRecord = record;
      count.lastCompleteOffset = offset;
      if (skipped > 0) ++count.pictures;
    }
    if (skipped < header.dataSize) {
      count.notes.push_back(
          {FrmWalkNote::Kind::kDataCutShort, record, offset, header.dataSize, skipped});
    }
    offset += delivered + skipped;
  }
  return count;
}
