#pragma once

// What an FRM file holds besides the pictures an AVI file carries: every
// record's header, the bytes of its data past its picture, and the records
// that make no frame, whole. They go into chunks 'frmr' behind the frames
// of the AVI files of a conversion, so that converting those files back
// gives the FRM file byte for byte.
//
// The chunks' data, read as one run of bytes in file order, is a sequence
// of entries, one for each record in file order. An entry begins with 16
// bytes, little-endian: a kind (32 bits), a position (32 bits) and a count
// (64 bits).
//   kind 1: the record's picture is the frame at `position` (counted from
//           the stream's first frame); its 40 header bytes follow, then
//           `count` bytes: its data past its picture.
//   kind 2: the record is kept whole: its 40 header bytes follow, then
//           `count` bytes, its data; `position` is that of the frame it
//           made, 0xFFFFFFFF for none.
//   kind 3: `count` bytes of the FRM file from record `position` on were
//           left out (a record cut short, or bytes fewer than a header at
//           its end); nothing follows. It is the last entry.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "frame/frm_frame_header.h"
#include "frame/frm_picture_selection.h"
#include "frame/picture_type.h"
#include "platform/avi/avi_file_services.h"
#include "platform/avi/riff_fourcc.h"

inline constexpr uint32_t kFrmFieldsChunk = MakeFourCc('f', 'r', 'm', 'r');
inline constexpr std::size_t kFrmFieldsEntryHead = 16;
inline constexpr uint32_t kFrmFieldsNoFrame = 0xFFFFFFFF;

enum class FrmFieldsKind : uint32_t { kPicture = 1, kWhole = 2, kLeftOut = 3 };

struct FrmFieldsEntry {
  FrmFieldsKind kind = FrmFieldsKind::kWhole;
  uint32_t position = kFrmFieldsNoFrame;
  uint64_t count = 0;
  FrmHeaderBytes header{};  // kinds 1 and 2
};

// The picture bytes of a record the AVI frame holds: its rows of its own
// type; none for a record whose picture a frame cannot give (an undefined
// type, no size, fewer data bytes than its picture).
std::optional<uint64_t> FrmFramedPictureBytes(const FrmFrameHeader& header);

// Keeps the entries of one conversion in an unlinked temporary file as its
// frames are written, reading what it needs of the FRM file on a
// descriptor of its own. Its walk takes the records the conversion takes:
// the records left out (FrmLeftOutRule by `decodedAs`), those without
// data and, `lossless`, those without a lossless form make no frame; those
// outside `range` are not kept. A record decoded as another type than its
// own is kept whole.
class FrmFieldsRecorder {
 public:
  static std::unique_ptr<FrmFieldsRecorder> Open(const std::string& frmPath,
                                                 std::optional<PictureType> decodedAs,
                                                 std::optional<FrameRange> range,
                                                 bool lossless, std::string& failure);
  ~FrmFieldsRecorder();

  // The conversion wrote the next record's picture as the frame at
  // `position` of its current file; the records before it are kept.
  bool FrameWritten(uint32_t position);
  // Hands the entries kept since the last call to `file` (being written)
  // as its chunks behind the frames; with `last` the records past the last
  // frame too. The recorder outlives the file.
  bool Attach(PAVIFILE file, bool last);
  // For a file written to a stream, whose headers give every size before
  // its frames: announces to `file` as its chunks the entries of the
  // whole conversion, counted by a walk of the FRM file ahead; Attach
  // then completes them.
  bool AnnounceAll(PAVIFILE file);
  // Why a call failed.
  const std::string& Failure() const { return failure_; }

 private:
  struct State;
  explicit FrmFieldsRecorder(std::unique_ptr<State> state);
  bool Keep(const FrmFieldsEntry& entry, uint64_t dataOffset, uint64_t dataBytes);
  // Walks to the record of the next frame; false at the end of the records.
  bool NextFramed(uint32_t position, bool& found);

  std::unique_ptr<State> state_;
  std::string failure_;
};

// Reads the entries of an AVI file's chunks in bounded pieces.
class FrmFieldsReader {
 public:
  explicit FrmFieldsReader(PAVIFILE file)
      : file_(file), length_(AviFileTrailingBytes(file, kFrmFieldsChunk)) {}

  bool Present() const { return length_ > 0; }
  // The next entry, its header read; none at the end or on a failure
  // (then Failure says why).
  std::optional<FrmFieldsEntry> Next();
  // The entry's next bytes that follow its header; false on a failure or
  // past its count.
  bool Read(std::span<uint8_t> into);
  uint64_t Left() const { return left_; }
  const std::string& Failure() const { return failure_; }

 private:
  bool ReadAt(std::span<uint8_t> into);

  PAVIFILE file_;
  uint64_t length_;
  uint64_t offset_ = 0;
  uint64_t left_ = 0;  // bytes of the current entry still to read
  std::string failure_;
};
