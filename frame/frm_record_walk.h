#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frame/frm_frame_header.h"
#include "frame/frm_number_steps.h"
#include "frame/frm_picture_selection.h"
#include "frame/picture_type.h"

// Where FRM records are read from: a file, or memory in tests.
class FrmRecordSource {
 public:
  virtual ~FrmRecordSource() = default;
  // Delivers up to into.size() bytes; 0 at the end of the data.
  virtual std::size_t Read(std::span<uint8_t> into) = 0;
  // Moves forward; moving past the end is allowed (later reads deliver 0).
  // The bytes moved over that the data held.
  virtual uint64_t Skip(uint64_t bytes) = 0;
};

// Reads up to 40 header bytes into `buffer`. A short read replaces only the
// start of the buffer; the rest keeps the previous header's bytes.
// Returns the bytes delivered.
std::size_t ReadFrmHeader(FrmRecordSource& source, FrmHeaderBytes& buffer);

// A record as the walk finds it: which one (0-based), where its header
// starts, the header, and what the source holds of its data.
struct FrmWalkedRecord {
  enum class Kind {
    kWhole,        // a header and all of its dataSize bytes
    kCutShort,     // a header and fewer data bytes than dataSize: the data ends in it
    kWithoutData,  // a header whose dataSize is 0
    kHeaderPiece,  // 1 to 39 bytes past the last whole record: the last record
  };

  Kind kind = Kind::kWhole;
  uint32_t record = 0;
  uint64_t offset = 0;
  // The header; of a piece, its bytes over those of the header before.
  FrmFrameHeader header;
  std::size_t headerBytes = kFrmHeaderSize;  // fewer for a piece
  uint64_t dataHeld = 0;                     // once its data is skipped
};

// The records of a source from its current position, in file order: each
// header read, its data skipped by the walk or taken by the caller, the next
// record directly behind dataSize bytes of data.
class FrmRecordWalk {
 public:
  explicit FrmRecordWalk(FrmRecordSource& source) : source_(source) {}

  // Reads the next record's header; none once the data has ended. The
  // caller then takes dataSize bytes of data from the source itself, or
  // has the walk skip them.
  std::optional<FrmWalkedRecord> NextHeader();
  // Skips the data of `record`, the one read last, and completes its kind
  // and the data bytes held.
  void SkipData(FrmWalkedRecord& record);
  // The next record, its data skipped.
  std::optional<FrmWalkedRecord> Next();

 private:
  FrmRecordSource& source_;
  FrmHeaderBytes buffer_{};
  uint32_t records_ = 0;
  uint64_t offset_ = 0;
  bool ended_ = false;
};

// Something the walk found odd but read anyway: in which record and where,
// what was expected and what was found.
struct FrmWalkNote {
  enum class Kind {
    kDataCutShort,  // the data ends before the record's dataSize
    kHeaderPiece,   // bytes past the last whole record, fewer than a header
  };

  Kind kind = Kind::kDataCutShort;
  uint32_t record = 0;  // 0-based
  uint64_t offset = 0;  // of the record's header
  uint64_t expected = 0;
  uint64_t found = 0;

  // "record 2 at offset 208: expected 128 data bytes, found 10 (cut short
  // by the end of the file)"
  std::string Text() const;
};

// A record whose data (its dataSize, or what the file still holds of it)
// is shorter than the picture its header claims, and whose size differs
// from the record kept before it: a damaged header, so a conversion leaves
// the record out and takes neither a frame nor its size from it.
struct FrmLeftOutRecord {
  uint32_t record = 0;  // 0-based
  uint64_t offset = 0;  // of its header
  int32_t width = 0;
  int32_t height = 0;
  uint64_t needed = 0;  // picture bytes its size needs
  uint64_t held = 0;    // data bytes the file holds of it
};

// Tells, record after record in file order, which are left out. The picture
// a header claims is counted as `decodedAs`, or as the record's own type
// (one byte a pixel for a type without decoding).
class FrmLeftOutRule {
 public:
  explicit FrmLeftOutRule(std::optional<PictureType> decodedAs) : decodedAs_(decodedAs) {}
  // Whether the record of `header`, of which `held` data bytes are there,
  // is left out; one kept is the record the next is compared with.
  bool LeavesOut(const FrmFrameHeader& header, uint64_t held);
  // Picture bytes the header claims.
  uint64_t Needed(const FrmFrameHeader& header) const;

 private:
  std::optional<PictureType> decodedAs_;
  std::optional<std::pair<int32_t, int32_t>> keptSize_;  // width, height
};

// Consecutive frames of one picture size and form.
struct FrmSizeRun {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t frames = 0;
  uint32_t form = 0;  // as the walk's formOf gives it; 0 without
};

// Frame numbers skipped between two consecutive frames of those a count
// selects (FrmNumberStep).
struct FrmNumberGap {
  uint32_t frame = 0;        // the frame before the gap, among those selected, from 0
  int32_t firstMissing = 0;  // the first number skipped
  uint32_t missing = 0;      // numbers skipped

  friend bool operator==(const FrmNumberGap&, const FrmNumberGap&) = default;
};

struct FrmRecordCount {
  uint32_t records = 0;  // a trailing piece of a header counts as a record
  // Records with a whole header and at least one data byte, none left out:
  // the frames a conversion to AVI writes.
  uint32_t pictures = 0;
  uint32_t selected = 0;  // of the pictures, those the selection takes
  // The last whole header of a record kept: it sizes the frames; its
  // record (0-based) and the offset of the header.
  std::optional<FrmFrameHeader> lastCompleteHeader;
  uint32_t lastCompleteRecord = 0;
  uint64_t lastCompleteOffset = 0;
  std::vector<FrmWalkNote> notes;
  // The frames, `selected`, as runs of one size. A run starts at a frame
  // whose width and height, both above 0, or whose form differ from the
  // run's before; a frame of no such size stays in the run it is in (the
  // first run takes those before it).
  std::vector<FrmSizeRun> sizeRuns;
  // The gaps in the frame numbers of the frames `selected`, in file order.
  std::vector<FrmNumberGap> gaps;
  uint32_t leftOut = 0;  // records left out, counted in `records`
  std::optional<FrmLeftOutRecord> firstLeftOut;
  bool stopped = false;  // the walk ended at a stop request
};

// Walks all records from the source's current position: read a header,
// skip its dataSize, until a read delivers nothing. Records are left out by
// FrmLeftOutRule with `decodedAs`. `stopRequested`, when given, is asked
// after every few thousand records; true ends the walk there, `stopped`
// set. `selection`, when given, is asked about every picture. `formOf`,
// when given, tells the form of every record kept with data, or that it
// gives no frame (none): no picture then, and not asked of the selection.
FrmRecordCount CountFrmRecords(
    FrmRecordSource& source, std::optional<PictureType> decodedAs = std::nullopt,
    const std::function<bool()>& stopRequested = {}, FrmPictureSelection* selection = nullptr,
    const std::function<std::optional<uint32_t>(const FrmWalkedRecord&)>& formOf = {});
