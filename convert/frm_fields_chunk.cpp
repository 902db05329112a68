/*
 * Spools the fields of an FRM file's records while its pictures go into AVI files, serves them to
 * those files and reads them back entry by entry. FrameWritten walks on through NextFramed, which
 * decides for each record it passes how much to keep and has Keep append that to the spool. Attach
 * hands over the stretch between `attached` and `spooled`, or, after AnnounceAll, checks the total
 * instead. AnnounceAll belongs before the first frame, since its counting walk starts at the
 * file's beginning. In the reader, Next gives an entry and Read the bytes behind it.
 */
#include "convert/frm_fields_chunk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/byte_order.h"
#include "convert/descriptor_record_source.h"
#include "convert/lossless_form.h"
#include "frame/frm_record_walk.h"
#include "platform/file/posix_io.h"

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// A failed fstat gives length 0, so the source then reads as an empty file.
uint64_t FileLength(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// Falls back to EIO when a failure left no error number, so the text does not report success.
std::string SystemText(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

std::optional<uint64_t> FrmFramedPictureBytes(const FrmFrameHeader& header) {
  if (!IsPictureType(header.pictureType) || header.width <= 0 || header.height <= 0) {
    return std::nullopt;
  }
  const uint64_t bytes = FrmRowBytes(static_cast<PictureType>(header.pictureType), header.width) *
                         static_cast<uint64_t>(header.height);
  // Keeps the picture within the data, so `dataSize - *picture` in NextFramed cannot wrap.
  if (bytes > header.dataSize) return std::nullopt;
  return bytes;
}

// Owns both descriptors. `source` is declared before `walk` because members are built in that
// order and the walk reads through it.
struct FrmFieldsRecorder::State {
  State(int frm, int spool, std::optional<PictureType> decodedAs, std::optional<FrameRange> range,
        bool lossless)
      : frm(frm),
        spool(spool),
        source(frm, FileLength(frm)),
        walk(source),
        decodedAs(decodedAs),
        leftOut(decodedAs),
        selection(range),
        lossless(lossless) {}
  // The spool has no name, so closing its last descriptor frees it. The callbacks given to an AVI
  // file hold that descriptor by number, hence the recorder must outlive the file.
  ~State() {
    ::close(frm);
    ::close(spool);
  }

  int frm;
  int spool;
  DescriptorRecordSource source;
  FrmRecordWalk walk;
  std::optional<PictureType> decodedAs;
  FrmLeftOutRule leftOut;
  FrmPictureSelection selection;
  bool lossless;
  bool measuring = false;             // entries are counted, not kept
  std::optional<uint64_t> announced;  // bytes of the entries announced to a stream
  bool ended = false;     // no record is left to walk
  uint64_t spooled = 0;   // bytes of entries kept
  uint64_t attached = 0;  // of those, the bytes handed to a file
  std::vector<uint8_t> piece;
};

FrmFieldsRecorder::FrmFieldsRecorder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because the unique_ptr needs the complete State to delete it.
FrmFieldsRecorder::~FrmFieldsRecorder() = default;

std::unique_ptr<FrmFieldsRecorder> FrmFieldsRecorder::Open(const std::string& frmPath,
                                                           std::optional<PictureType> decodedAs,
                                                           std::optional<FrameRange> range,
                                                           bool lossless, std::string& failure) {
  const int frm = ::open(frmPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (frm < 0) {
    failure = SystemText(errno);
    return nullptr;
  }
  const char* folder = std::getenv("TMPDIR");
  // O_TMPFILE takes a folder and makes a nameless file in it, so nothing stays behind if the
  // process dies.
  const int spool = ::open(folder != nullptr && *folder != '\0' ? folder : P_tmpdir,
                           O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (spool < 0) {
    failure = "a temporary file: " + SystemText(errno);
    ::close(frm);
    return nullptr;
  }
  return std::unique_ptr<FrmFieldsRecorder>(
      new FrmFieldsRecorder(std::make_unique<State>(frm, spool, decodedAs, range, lossless)));
}

// The entry's head and header, then `dataBytes` of the FRM file from
// `dataOffset`.
bool FrmFieldsRecorder::Keep(const FrmFieldsEntry& entry, uint64_t dataOffset, uint64_t dataBytes) {
  State& s = *state_;
  uint8_t head[kFrmFieldsEntryHead + kFrmHeaderSize];
  StoreLe32(head, static_cast<uint32_t>(entry.kind));
  StoreLe32(head + 4, entry.position);
  StoreLe64(head + 8, entry.count);
  std::size_t size = kFrmFieldsEntryHead;
  if (entry.kind != FrmFieldsKind::kLeftOut) {
    std::copy(entry.header.begin(), entry.header.end(), head + kFrmFieldsEntryHead);
    size += kFrmHeaderSize;
  }
  // Measuring touches neither the FRM data nor the spool: a whole record with 100 data bytes just
  // adds 16 + 40 + 100 = 156.
  if (s.measuring) {
    s.spooled += size + dataBytes;
    return true;
  }
  IoResult written = WriteFullyAt(s.spool, {head, size}, s.spooled);
  if (written.error != 0) {
    failure_ = "a temporary file: " + SystemText(written.error);
    return false;
  }
  s.spooled += size;
  // Data is copied in pieces of at most 1 MiB, so 2.5 MiB takes three rounds. `spooled` is both
  // the total and the next write's offset, and moves only after a write succeeded.
  s.piece.resize(std::min<uint64_t>(kPieceBytes, std::max<uint64_t>(dataBytes, 1)));
  for (uint64_t done = 0; done < dataBytes;) {
    const auto bytes =
        static_cast<std::size_t>(std::min<uint64_t>(s.piece.size(), dataBytes - done));
    const IoResult read = ReadFullyAt(s.frm, {s.piece.data(), bytes}, dataOffset + done);
    if (read.done != bytes) {
      failure_ = read.error != 0 ? SystemText(read.error) : "the FRM file is shorter than it was";
      return false;
    }
    written = WriteFullyAt(s.spool, {s.piece.data(), bytes}, s.spooled);
    if (written.error != 0) {
      failure_ = "a temporary file: " + SystemText(written.error);
      return false;
    }
    s.spooled += bytes;
    done += bytes;
  }
  return true;
}

// Keeps an entry for each record it passes, except those outside the selection, and stops after
// the first that makes a frame. The result is false for failures alone; running out of records
// gives true with `found` false.
bool FrmFieldsRecorder::NextFramed(uint32_t position, bool& found) {
  State& s = *state_;
  found = false;
  while (!s.ended && !found) {
    if (s.selection.Passed()) {
      s.ended = true;
      break;
    }
    std::optional<FrmWalkedRecord> walked = s.walk.NextHeader();
    if (!walked) {
      s.ended = true;
      break;
    }
    if (walked->kind == FrmWalkedRecord::Kind::kHeaderPiece) {
      s.ended = true;
      return Keep({FrmFieldsKind::kLeftOut, walked->record, walked->headerBytes}, 0, 0);
    }
    // The walk moves past the data before anything is kept. Keep reads it again by absolute
    // offset, so it does not disturb the walk's place.
    s.walk.SkipData(*walked);
    if (s.source.Error() != 0) {
      failure_ = SystemText(s.source.Error());
      return false;
    }
    const FrmFrameHeader& header = walked->header;
    const uint64_t held = walked->dataHeld;
    const int32_t type = s.decodedAs ? static_cast<int32_t>(*s.decodedAs) : header.pictureType;
    const bool noForm = s.lossless && header.dataSize != 0 && held > 0 &&
                        !HasLosslessForm(type, header.width, header.height);
    const bool leftOut = s.leftOut.LeavesOut(header, held) || noForm;
    // A record outside the range leaves no entry at all. Records that make no frame anyway are not
    // put to the selection and fall through to be kept.
    if (!leftOut && header.dataSize != 0 && held > 0 && !s.selection.Takes(header)) continue;
    const bool framed = !leftOut && header.dataSize != 0;
    // Ends the walk, yet may still count as a frame. A record announcing 1000 data bytes of which
    // 600 are in the file gives a count of 40 + 600 = 640.
    if (walked->kind == FrmWalkedRecord::Kind::kCutShort) {
      s.ended = true;
      found = framed;
      return Keep({FrmFieldsKind::kLeftOut, walked->record, kFrmHeaderSize + held}, 0, 0);
    }
    FrmFieldsEntry entry;
    entry.header = SerializeFrmHeader(header);
    const uint64_t data = walked->offset + kFrmHeaderSize;
    std::optional<uint64_t> picture = FrmFramedPictureBytes(header);
    // Decoded as another type, the frame's rows are not the record's own bytes, so they could not
    // restore it; without `picture` the entry stays whole.
    if (type != header.pictureType) picture.reset();
    if (!framed) {
      entry.count = header.dataSize;
      if (!Keep(entry, data, header.dataSize)) return false;
      continue;
    }
    found = true;
    entry.position = position;
    if (!picture) {
      entry.count = header.dataSize;
      if (!Keep(entry, data, header.dataSize)) return false;
      continue;
    }
    entry.kind = FrmFieldsKind::kPicture;
    // Only the tail is stored: with 1000 data bytes and a picture of 960, the count is 40, read
    // from 960 bytes into the data.
    entry.count = header.dataSize - *picture;
    if (!Keep(entry, data + *picture, entry.count)) return false;
  }
  return true;
}

bool FrmFieldsRecorder::FrameWritten(uint32_t position) {
  bool found = false;
  if (!NextFramed(position, found)) return false;
  // Running out of records is a failure here, as a frame was written for which there must be one;
  // Attach takes it as the normal end.
  if (found) return true;
  failure_ = "frame " + std::to_string(position) + ": no record of the FRM file is left for it";
  return false;
}

bool FrmFieldsRecorder::AnnounceAll(PAVIFILE file) {
  // The second recorder gets duplicated descriptors because its State closes them. It copies the
  // selection and the other rules so that both walks choose the same records, and passes position
  // 0 because the value does not change an entry's size.
  std::unique_ptr<FrmFieldsRecorder> ahead(new FrmFieldsRecorder(
      std::make_unique<State>(::dup(state_->frm), ::dup(state_->spool), state_->decodedAs,
                              std::optional<FrameRange>(), state_->lossless)));
  ahead->state_->selection = state_->selection;
  ahead->state_->measuring = true;
  while (!ahead->state_->ended) {
    bool found = false;
    if (!ahead->NextFramed(0, found)) {
      failure_ = ahead->failure_;
      return false;
    }
  }
  State& s = *state_;
  s.announced = ahead->state_->spooled;
  const int spool = s.spool;
  uint64_t cursor = 0;
  // Keeps its own cursor, starting at the spool's first byte. Asked for bytes not spooled yet, it
  // comes up short and gives false.
  const auto read = [spool, cursor](std::span<uint8_t> piece) mutable {
    const IoResult done = ReadFullyAt(spool, piece, cursor);
    cursor += done.done;
    return done.done == piece.size();
  };
  if (AviFileAddTrailingChunks(file, kFrmFieldsChunk, *s.announced, read) != AVIERR_OK) {
    failure_ = AviFileFailure(file).reason;
    return false;
  }
  return true;
}

bool FrmFieldsRecorder::Attach(PAVIFILE file, bool last) {
  State& s = *state_;
  if (last) {
    // The records past the last frame, up to one that would make a frame
    // the conversion did not write.
    while (!s.ended) {
      bool found = false;
      const uint64_t before = s.spooled;
      if (!NextFramed(kFrmFieldsNoFrame, found)) return false;
      if (found) {
        // Setting the count back is enough to take entries out: bytes of the spool past `spooled`
        // are not handed to a file.
        s.spooled = before;
        s.ended = true;
      }
    }
  }
  if (s.announced) {
    // The announced size is already fixed for the file, so any difference between the two walks is
    // an error.
    if (s.spooled == *s.announced) return true;
    failure_ = "the FRM file's records give " + std::to_string(s.spooled) + " bytes of fields, " +
               std::to_string(*s.announced) + " were counted ahead";
    return false;
  }
  // Each file gets just the entries added since the previous one: after a first call at 5000
  // bytes, a second at 8000 hands over 5000 to 8000.
  const uint64_t from = s.attached;
  const uint64_t size = s.spooled - from;
  s.attached = s.spooled;
  if (size == 0) return true;
  const int spool = s.spool;
  uint64_t cursor = from;
  const auto read = [spool, cursor](std::span<uint8_t> piece) mutable {
    const IoResult done = ReadFullyAt(spool, piece, cursor);
    cursor += done.done;
    return done.done == piece.size();
  };
  if (AviFileAddTrailingChunks(file, kFrmFieldsChunk, size, read) != AVIERR_OK) {
    failure_ = AviFileFailure(file).reason;
    return false;
  }
  return true;
}

bool FrmFieldsReader::ReadAt(std::span<uint8_t> into) {
  // Compares with what remains instead of adding to the offset, which could overflow; the min
  // keeps the subtraction from wrapping. At 90 of 100, a head of 16 bytes fails.
  if (into.size() > length_ - std::min(offset_, length_)) {
    failure_ = "chunks 'frmr': an entry at byte " + std::to_string(offset_) +
               " passes their end at " + std::to_string(length_);
    return false;
  }
  if (AviFileReadTrailing(file_, kFrmFieldsChunk, offset_, into) != AVIERR_OK) {
    failure_ = AviFileFailure(file_).reason;
    return false;
  }
  offset_ += into.size();
  return true;
}

std::optional<FrmFieldsEntry> FrmFieldsReader::Next() {
  // Passes over whatever the caller did not read of the previous entry, so entries may be left
  // partly or wholly unread.
  offset_ += left_;
  left_ = 0;
  if (offset_ >= length_) return std::nullopt;
  const uint64_t at = offset_;
  uint8_t head[kFrmFieldsEntryHead];
  if (!ReadAt(head)) return std::nullopt;
  FrmFieldsEntry entry;
  const uint32_t kind = LoadLe32(head);
  entry.position = LoadLe32(head + 4);
  entry.count = LoadLe64(head + 8);
  if (kind < 1 || kind > 3) {
    failure_ = "chunks 'frmr': an entry at byte " + std::to_string(at) + " of kind " +
               std::to_string(kind) + ", expected 1, 2 or 3";
    return std::nullopt;
  }
  entry.kind = static_cast<FrmFieldsKind>(kind);
  // The count here tells of bytes absent from the chunks, so it is neither checked against their
  // length nor put into `left_`.
  if (entry.kind == FrmFieldsKind::kLeftOut) return entry;
  if (!ReadAt(entry.header)) return std::nullopt;
  // ReadAt succeeded, so `offset_` is at most `length_` and the subtraction cannot wrap, however
  // large the stored count is.
  if (entry.count > length_ - offset_) {
    failure_ = "chunks 'frmr': an entry at byte " + std::to_string(at) + " of " +
               std::to_string(entry.count) + " bytes passes their end at " +
               std::to_string(length_);
    return std::nullopt;
  }
  left_ = entry.count;
  return entry;
}

bool FrmFieldsReader::Read(std::span<uint8_t> into) {
  // Stops a read from running into the next entry's head, which ReadAt alone would allow.
  if (into.size() > left_) {
    failure_ = "chunks 'frmr': a read past the entry's bytes";
    return false;
  }
  if (!ReadAt(into)) return false;
  left_ -= into.size();
  return true;
}
