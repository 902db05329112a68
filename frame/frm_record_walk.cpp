/*
 * Walks the records of an FRM source in order and sums them up. FrmRecordWalk reads a header,
 * moves over its data and keeps the offset; CountFrmRecords drives it, has FrmLeftOutRule drop
 * records, and passes the others through formOf and the selection to gather frames, size runs and
 * number gaps. Whoever calls NextHeader directly must consume the data, or call SkipData, before
 * the next call, or data bytes are read as a header.
 */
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

std::optional<FrmWalkedRecord> FrmRecordWalk::NextHeader() {
  if (ended_) return std::nullopt;
  const std::size_t delivered = ReadFrmHeader(source_, buffer_);
  if (delivered == 0) {
    ended_ = true;
    return std::nullopt;
  }
  FrmWalkedRecord record;
  record.record = records_++;
  // Counted from where the walk began, not from the start of the source.
  record.offset = offset_;
  record.header = ParseFrmHeader(buffer_);
  record.headerBytes = delivered;
  if (delivered < buffer_.size()) {
    record.kind = FrmWalkedRecord::Kind::kHeaderPiece;
    ended_ = true;
    return record;
  }
  record.kind = record.header.dataSize == 0 ? FrmWalkedRecord::Kind::kWithoutData
                                            : FrmWalkedRecord::Kind::kWhole;
  // Moves on by the size the header claims, whatever the source holds. After a 40-byte header and
  // 64 data bytes the next record is at 104. The sum is made in 64 bits so that a large dataSize
  // cannot wrap.
  offset_ += kFrmHeaderSize + uint64_t{record.header.dataSize};
  return record;
}

void FrmRecordWalk::SkipData(FrmWalkedRecord& record) {
  if (record.kind == FrmWalkedRecord::Kind::kHeaderPiece) return;
  record.dataHeld = source_.Skip(record.header.dataSize);
  // A dataSize of 0 never gets here as cut short, so kWithoutData stays.
  if (record.dataHeld < record.header.dataSize) record.kind = FrmWalkedRecord::Kind::kCutShort;
}

std::optional<FrmWalkedRecord> FrmRecordWalk::Next() {
  std::optional<FrmWalkedRecord> record = NextHeader();
  if (record) SkipData(*record);
  return record;
}

std::string FrmWalkNote::Text() const {
  const bool piece = kind == Kind::kHeaderPiece;
  return "record " + std::to_string(record) + " at offset " + std::to_string(offset) +
         ": expected " + std::to_string(expected) + (piece ? " header bytes" : " data bytes") +
         ", found " + std::to_string(found) +
         (piece ? " (a piece of a header past the last whole record)"
                : " (cut short by the end of the file)");
}

// A width or height of 0 or less needs 0 bytes, so such a record is never left out.
uint64_t FrmLeftOutRule::Needed(const FrmFrameHeader& header) const {
  if (header.width <= 0 || header.height <= 0) return 0;
  const int32_t type = decodedAs_ ? static_cast<int32_t>(*decodedAs_) : header.pictureType;
  const uint64_t row = HasFrmDecoding(type) ? FrmSourceRowBytes(type, header.width)
                                            : static_cast<uint64_t>(header.width);
  return row * static_cast<uint64_t>(header.height);
}

// The first record is kept whatever it holds. At one byte a pixel, after a kept 640x480 record, a
// 1000x1000 header with 307200 bytes held needs 1000000 and is left out; a 640x480 record cut
// short is kept. keptSize_ changes only for kept records, so a damaged size never becomes the one
// compared with.
bool FrmLeftOutRule::LeavesOut(const FrmFrameHeader& header, uint64_t held) {
  const std::pair<int32_t, int32_t> size{header.width, header.height};
  if (keptSize_ && size != *keptSize_ && held < Needed(header)) return true;
  keptSize_ = size;
  return false;
}

namespace {

// Frames without a size that come before the first run wait in pendingFrames and are handed to
// that run when it opens: two of them and then a 640x480 frame make one run of 3. The form of a
// frame without a size is not looked at.
void AddToSizeRuns(std::vector<FrmSizeRun>& runs, const FrmFrameHeader& header, uint32_t form,
                   uint32_t& pendingFrames) {
  const bool sized = header.width > 0 && header.height > 0;
  if (sized && (runs.empty() || runs.back().width != header.width ||
                runs.back().height != header.height || runs.back().form != form)) {
    runs.push_back({header.width, header.height, pendingFrames, form});
    pendingFrames = 0;
  }
  if (runs.empty()) {
    ++pendingFrames;
  } else {
    ++runs.back().frames;
  }
}

}  // namespace

FrmRecordCount CountFrmRecords(
    FrmRecordSource& source, std::optional<PictureType> decodedAs,
    const std::function<bool()>& stopRequested, FrmPictureSelection* selection,
    const std::function<std::optional<uint32_t>(const FrmWalkedRecord&)>& formOf) {
  // Records between stop requests: a few milliseconds of headers alone.
  constexpr uint32_t kRecordsBetweenStopChecks = 4096;
  FrmRecordCount count;
  uint32_t pendingFrames = 0;  // frames of no size before the first run
  std::optional<int32_t> previousNumber;  // of the frame selected before
  FrmLeftOutRule rule(decodedAs);
  FrmRecordWalk walk(source);
  for (;;) {
    if (stopRequested && count.records > 0 && count.records % kRecordsBetweenStopChecks == 0 &&
        stopRequested()) {
      count.stopped = true;
      break;
    }
    const std::optional<FrmWalkedRecord> walked = walk.Next();
    if (!walked) break;
    const uint32_t record = count.records++;
    if (walked->kind == FrmWalkedRecord::Kind::kHeaderPiece) {
      count.notes.push_back({FrmWalkNote::Kind::kHeaderPiece, record, walked->offset,
                             kFrmHeaderSize, walked->headerBytes});
      break;
    }
    const FrmFrameHeader& header = walked->header;
    const uint64_t held = walked->dataHeld;
    // Asked once for each whole header, in file order, since the rule remembers the size kept
    // last.
    if (rule.LeavesOut(header, held)) {
      if (count.leftOut++ == 0) {
        count.firstLeftOut = FrmLeftOutRecord{record,        walked->offset,
                                              header.width,  header.height,
                                              rule.Needed(header), held};
      }
    } else {
      // Set for every record kept, even one without data or without a form, so it may belong to a
      // record that is no picture.
      count.lastCompleteHeader = header;
      count.lastCompleteRecord = record;
      count.lastCompleteOffset = walked->offset;
      const std::optional<uint32_t> form =
          held > 0 && formOf ? formOf(*walked) : std::optional<uint32_t>(0);
      if (held > 0 && form) {
        ++count.pictures;
        // Takes advances the selection's position, so it is called exactly once per picture;
        // records that are no picture do not use up a position.
        if (!selection || selection->Takes(header)) {
          if (previousNumber) {
            const FrmNumberStep step = FrmNumberStep::Between(*previousNumber, header.frameNumber);
            if (step.kind == FrmNumberStep::Kind::kGap) {
              // `selected` does not yet include this frame, so selected - 1 is the frame before
              // the gap. Numbers 12 and then 15 give firstMissing 13 and missing 2.
              count.gaps.push_back({count.selected - 1, *previousNumber + 1, step.missing});
            }
          }
          previousNumber = header.frameNumber;
          ++count.selected;
          AddToSizeRuns(count.sizeRuns, header, *form, pendingFrames);
        }
      }
    }
    // Outside the branches above, so a record left out gets its note as well.
    if (walked->kind == FrmWalkedRecord::Kind::kCutShort) {
      count.notes.push_back(
          {FrmWalkNote::Kind::kDataCutShort, record, walked->offset, header.dataSize, held});
    }
  }
  return count;
}
