/*
 * Writes a one-stream AVI file through a buffered file and a nested chunk writer. SetFormat lays
 * out and writes the whole header list, AppendFrame then adds one chunk per frame and keeps its
 * size and key flag in partIndex_, and EndPart turns those entries into index chunks. A counted
 * stream to standard output plans every part in plan_ ahead of the first byte, because no size can
 * be patched later; a sought file writes provisional headers and patches them in Finish. The calls
 * go in the order AddStream, SetFormat, frames, Finish, with the OpenDML, empty-frame and streamed
 * trailing-data settings before SetFormat.
 */
#include "platform/avi/avi_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "frame/byte_order.h"
#include "platform/avi/riff_fourcc.h"

namespace {

constexpr uint32_t kFrameChunk = MakeFourCc('0', '0', 'd', 'b');
constexpr uint32_t kFourCcJunk = MakeFourCc('J', 'U', 'N', 'K');
constexpr uint32_t kFourCcStandardIndex = MakeFourCc('i', 'x', '0', '0');
constexpr uint32_t kFourCcOpenDmlList = MakeFourCc('o', 'd', 'm', 'l');
constexpr uint32_t kFourCcOpenDmlHeader = MakeFourCc('d', 'm', 'l', 'h');
constexpr uint64_t kLegacyEntrySize = 16;
constexpr uint64_t kStandardEntrySize = 8;
constexpr uint64_t kSuperEntrySize = 16;
constexpr uint64_t kIndexHeaderSize = 24;  // of 'indx' and 'ix00' alike
constexpr uint64_t kOpenDmlHeaderSize = 248;
constexpr uint32_t kNotKeyFrame = 0x80000000;
// Frame sizes leave the top bit of a standard index entry to that flag.
constexpr uint64_t kLargestFrame = 0x7FFFFFFF;
// Entries go to the file in pieces of this many bytes.
constexpr std::size_t kIndexPieceSize = 64 * 1024;

// Whole size of a chunk in the file: 8 bytes of id and size, the data, and a pad byte when the
// data is odd. 5 bytes of data take 8 + 5 + 1 = 14. The size field itself leaves the pad byte out.
constexpr uint64_t ChunkBytes(uint64_t data) { return 8 + data + data % 2; }

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

uint32_t ClampTo32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFF));
}

// Index entries gathered into pieces before they go to the file.
class EntryPieces {
 public:
  explicit EntryPieces(RiffChunkWriter& chunks) : chunks_(chunks) {
    piece_.reserve(kIndexPieceSize);
  }
  // Flushes before an entry would pass the piece size, so the vector never grows beyond its
  // reservation. The last piece stays in memory until the caller calls Flush; there is no
  // destructor that does it.
  bool Add(std::span<const uint8_t> entry) {
    if (piece_.size() + entry.size() > kIndexPieceSize && !Flush()) return false;
    piece_.insert(piece_.end(), entry.begin(), entry.end());
    return true;
  }
  bool Flush() {
    const bool ok = chunks_.Write(piece_);
    piece_.clear();
    return ok;
  }

 private:
  RiffChunkWriter& chunks_;
  std::vector<uint8_t> piece_;
};

}  // namespace

std::unique_ptr<AviWriter> AviWriter::Create(const char* path, bool mustBeNew) {
  std::unique_ptr<BufferedFileWriter> file(BufferedFileWriter::Create(path, mustBeNew));
  if (!file) return nullptr;
  // A bare file name such as "out.avi" has an empty parent path, so the current folder takes its
  // place for the spool file.
  std::string folder = std::filesystem::path(path).parent_path().string();
  return std::unique_ptr<AviWriter>(
      new AviWriter(std::move(file), folder.empty() ? "." : folder, false));
}

std::unique_ptr<AviWriter> AviWriter::CreateStreamed() {
  std::unique_ptr<BufferedFileWriter> file(BufferedFileWriter::OnStandardOutput());
  if (!file) return nullptr;
  return std::unique_ptr<AviWriter>(new AviWriter(std::move(file), TemporaryFolder(), true));
}

std::unique_ptr<AviWriter> AviWriter::CreateStreamedUncounted() {
  std::unique_ptr<BufferedFileWriter> file(BufferedFileWriter::OnStandardOutput());
  if (!file) return nullptr;
  return std::unique_ptr<AviWriter>(new AviWriter(std::move(file), TemporaryFolder(), true, false));
}

// chunks_ holds on to the file that file_ owns, so file_ has to stay declared before chunks_ in
// the class: members are initialized in the order of their declaration. Uncounted, hasIndex_
// starts false, which keeps the index flag out of the main header.
AviWriter::AviWriter(std::unique_ptr<BufferedFileWriter> file, std::string spoolFolder,
                     bool streamed, bool counted)
    : file_(std::move(file)),
      chunks_(*file_),
      streamed_(streamed),
      counted_(counted),
      partIndex_(std::move(spoolFolder)) {
  if (!counted_) hasIndex_ = false;
}

// Finishes a file its owner did not finish, but the result is lost here. A caller that must know
// whether the indexes and headers were written calls Finish itself.
AviWriter::~AviWriter() { Finish(); }

bool AviWriter::UseOpenDml(uint64_t partBytes) {
  if (headersWritten_ || finished_ || partBytes > kLargestRiffPart) return false;
  // An uncounted stream accepts the call and still stays one plain RIFF part, as the sizes and
  // offsets OpenDML needs are not known there.
  openDml_ = counted_;
  partBytes_ = partBytes;
  return true;
}

bool AviWriter::AddStream(const AviStreamHeader& header, const std::string& name) {
  if (hasStream_) return false;
  hasStream_ = true;
  streamHeader_ = header;
  name_ = name;
  return true;
}

bool AviWriter::AnnounceEmptyFrames(uint32_t frames) {
  if (!streamed_ || !counted_ || headersWritten_ || frames > streamHeader_.length) {
    return Refuse(
        "empty frames announced for a file that is sought or uncounted, after the "
        "format, or past the frames announced");
  }
  emptyFrames_ = frames;
  return true;
}

bool AviWriter::Refuse(std::string reason) {
  failure_ = {std::move(reason), 0};
  return false;
}

bool AviWriter::WriteFailed() {
  failure_ = WriteFailure(file_->Error());
  return false;
}

// Adds up the part in file order: 12 bytes of RIFF header and type, the header list in the first
// part, 12 bytes of 'movi' list header and type, the frame chunks, 'ix00' and, in the first part,
// 'idx1'. An OpenDML extension part with 100 frames of 1000 bytes has 100 * 1008 bytes of chunks
// and takes 12 + 12 + 100800 + 832 = 101656. Trailing chunks are not counted here.
uint64_t AviWriter::PartBytes(bool first, uint64_t chunkBytes, uint32_t frames) const {
  const uint64_t standardIndex = openDml_ ? 8 + kIndexHeaderSize + kStandardEntrySize * frames : 0;
  const uint64_t legacyIndex = first ? 8 + kLegacyEntrySize * frames : 0;
  return 12 + (first ? headerListBytes_ : 0) + 12 + chunkBytes + standardIndex + legacyIndex;
}

bool AviWriter::FitsInPart(const Part& part, uint64_t chunk) const {
  // The first frame of a part is accepted whatever its size; otherwise a frame larger than the
  // part size would open new parts without end.
  if (part.frames == 0) return true;
  if (openDml_ && part.frames >= kMostPartFrames) return false;
  // The first part is told by its address, so the argument must refer to the element in parts_
  // itself. A copy would be sized without the header list and 'idx1'.
  const bool first = &part == &parts_.front();
  return PartBytes(first, part.chunkBytes + chunk, part.frames + 1) <=
         (openDml_ ? partBytes_ : kLargestRiffPart);
}

// Needs headerListBytes_ set, since the first part begins with the header list. Zero frames still
// give one empty part. Planning stops one part past kMostSuperIndexEntries, which is enough for
// SetFormat to see that the frames do not fit and keeps a huge announced count from filling
// memory.
std::vector<AviWriter::Part> AviWriter::PlanParts(uint64_t frames, uint64_t chunk) const {
  const uint64_t limit = openDml_ ? partBytes_ : kLargestRiffPart;
  std::vector<Part> plan;
  Part part;
  part.moviTypeOffset = 12 + headerListBytes_ + 8;
  do {
    const bool first = plan.empty();
    // Each frame takes its chunk and its entries in the indexes of the part.
    const uint64_t fixed = PartBytes(first, 0, 0);
    const uint64_t perFrame =
        chunk + (openDml_ ? kStandardEntrySize : 0) + (first ? kLegacyEntrySize : 0);
    // The comparison guards the unsigned subtraction against wrapping when the fixed bytes alone
    // pass the limit. For an extension part with a limit of 101656, 56 fixed bytes and 1016 bytes
    // per frame of 1000 (1008 of chunk, 8 of entry), 101600 / 1016 gives 100 frames.
    const uint64_t fit = std::min<uint64_t>(limit > fixed ? (limit - fixed) / perFrame : 0,
                                            openDml_ ? kMostPartFrames : UINT32_MAX);
    part.frames = static_cast<uint32_t>(std::min(std::max<uint64_t>(fit, 1), frames));
    part.chunkBytes = part.frames * chunk;
    plan.push_back(part);
    frames -= part.frames;
    part.riffOffset += PartBytes(first, part.chunkBytes, part.frames);
    // In a later part the 'movi' type follows 12 bytes of RIFF header and type and 8 bytes of list
    // header.
    part.moviTypeOffset = part.riffOffset + 20;
  } while (frames > 0 && plan.size() <= kMostSuperIndexEntries);
  return plan;
}

// Mirrors the order of writes in SetFormat, which must change together with it: streamed sizes and
// all planned offsets come from this sum. Reads format_, name_ and openDml_, so these must be
// final. The name counts one byte more for its terminating zero.
uint64_t AviWriter::HeaderListBytes(uint32_t superIndexEntries) const {
  const uint64_t strl =
      4 + ChunkBytes(kStreamHeaderSize) + ChunkBytes(format_.size()) +
      (name_.empty() ? 0 : ChunkBytes(name_.size() + 1)) +
      (openDml_ ? ChunkBytes(kIndexHeaderSize + kSuperEntrySize * superIndexEntries) : 0);
  const uint64_t odml = openDml_ ? 12 + ChunkBytes(kOpenDmlHeaderSize) : 0;
  return 12 + ChunkBytes(kMainHeaderSize) + 8 + strl + odml;
}

AviMainHeader AviWriter::MainHeader() const {
  AviMainHeader header;
  const uint64_t rate = streamHeader_.rate;
  const uint64_t scale = streamHeader_.scale;
  // Rounded to the nearest microsecond: a rate of 30000 with a scale of 1001 gives 33367 for
  // 33366.67. The byte rate below is rounded up instead, so it does not understate the need. Both
  // are computed in 64 bits and clamped to the 32-bit field, and a zero divisor leaves the
  // header's default.
  if (rate != 0) header.microSecPerFrame = ClampTo32((1000000 * scale + rate / 2) / rate);
  if (scale != 0) header.maxBytesPerSec = ClampTo32((largestChunk_ * rate + scale - 1) / scale);
  header.flags = hasIndex_ ? kAvifHasIndex : 0;
  // Those of the first RIFF part; 'dmlh' counts them all.
  header.totalFrames = !counted_ ? 0 : streamed_ ? plan_.front().frames : parts_.front().frames;
  header.streams = 1;
  header.suggestedBufferSize = largestChunk_;
  if (format_.size() >= 12) {
    header.width = LoadLe32(&format_[4]);
    // The height is signed, and a negative one marks a bitmap stored top-down; the header takes
    // its magnitude. Widening to 64 bits first keeps the absolute value of -2^31 defined.
    header.height = static_cast<uint32_t>(
        std::abs(static_cast<int64_t>(static_cast<int32_t>(LoadLe32(&format_[8])))));
  } else {
    header.width = static_cast<uint32_t>(streamHeader_.frameRight - streamHeader_.frameLeft);
    header.height = static_cast<uint32_t>(streamHeader_.frameBottom - streamHeader_.frameTop);
  }
  return header;
}

AviStreamHeader AviWriter::FinalStreamHeader() const {
  AviStreamHeader header = streamHeader_;
  header.length = HeaderFrames();
  header.suggestedBufferSize = std::max(header.suggestedBufferSize, largestChunk_);
  return header;
}

// The size depends on the reserved entries, not on the parts in use, so the chunk always fills the
// room laid out for it. Entries past the count stored at byte 4 stay zero. Streamed, the offsets
// come from the plan, before any frame exists, so each part must later be written exactly as
// planned.
std::vector<uint8_t> AviWriter::SuperIndex() const {
  std::vector<uint8_t> bytes(kIndexHeaderSize + kSuperEntrySize * superIndexEntries_);
  const std::vector<Part>& parts = streamed_ ? plan_ : parts_;
  StoreLe16(&bytes[0], 4);  // longs an entry
  bytes[3] = 0;             // an index of indexes
  StoreLe32(&bytes[4], static_cast<uint32_t>(parts.size()));
  StoreLe32(&bytes[8], kFrameChunk);
  uint8_t* entry = &bytes[kIndexHeaderSize];
  for (const Part& part : parts) {
    StoreLe64(entry, StandardIndexOffset(part));
    StoreLe32(entry + 8,
              static_cast<uint32_t>(8 + kIndexHeaderSize + kStandardEntrySize * part.frames));
    StoreLe32(entry + 12, part.frames);
    entry += kSuperEntrySize;
  }
  return bytes;
}

std::vector<uint8_t> AviWriter::OpenDmlHeader() const {
  std::vector<uint8_t> bytes(kOpenDmlHeaderSize);
  StoreLe32(bytes.data(), FinalStreamHeader().length);
  return bytes;
}

bool AviWriter::SetFormat(std::span<const uint8_t> format) {
  if (!hasStream_ || headersWritten_ || finished_) {
    return Refuse("a format set before the stream, or a second one");
  }
  // Set ahead of the checks below, so a refused format also uses up the one call.
  headersWritten_ = true;
  format_.assign(format.begin(), format.end());
  std::vector<uint8_t> name(name_.begin(), name_.end());
  name.push_back(0);
  if (streamed_ && counted_) {
    if (format_.size() < 24) {
      return Refuse("a format of " + std::to_string(format_.size()) +
                    " bytes: standard output needs the image size of a bitmap format");
    }
    // Bytes 20 to 23 of a bitmap header hold biSizeImage, hence the minimum of 24 bytes.
    // AppendFrame holds each non-empty frame to this size.
    frameSize_ = LoadLe32(&format_[20]);
    largestChunk_ = frameSize_;
    if (frameSize_ > kLargestFrame) return Refuse("an image size past 2^31 - 1 bytes");
  } else if (!counted_ && format_.size() >= 24) {
    // The headers are final at once: they suggest the bitmap's image size.
    largestChunk_ = LoadLe32(&format_[20]);
  }

  // The super index has room for the parts the frames announced fill, as
  // far as the format gives their size, streamed or not, so that both write
  // the same bytes. Its own size moves the first part's end, so it is laid
  // out until it stays.
  const uint64_t announcedChunk = ChunkBytes(format_.size() >= 24 ? LoadLe32(&format_[20]) : 0);
  superIndexEntries_ = kSuperIndexEntries;
  for (;;) {
    headerListBytes_ = HeaderListBytes(superIndexEntries_);
    if (!openDml_) break;
    const auto parts = static_cast<uint32_t>(std::min<std::size_t>(
        PlanParts(streamHeader_.length, announcedChunk).size(), kMostSuperIndexEntries));
    // The room only grows and is capped, so the loop ends. Should 300 parts be planned, the list
    // grows by 44 * 16 = 704 bytes and the plan is made again, as that may push frames out of the
    // first part.
    if (parts <= superIndexEntries_) break;
    superIndexEntries_ = parts;
  }
  if (streamed_ && counted_) {
    plan_ = PlanParts(streamHeader_.length, ChunkBytes(frameSize_));
    const std::string tooLarge = "the frames announced do not fit into one AVI file";
    if (!openDml_ && plan_.size() > 1) return Refuse(tooLarge);
    if (plan_.size() > kMostSuperIndexEntries) {
      return Refuse("the frames announced need more than " +
                    std::to_string(kMostSuperIndexEntries) + " RIFF parts");
    }
    // What an empty frame leaves unused of a full frame's place. A single part can simply be
    // planned smaller. With several parts the gap must hold at least the 8-byte header of a JUNK
    // chunk: frames of 6 bytes leave 14 - 8 = 6 and are refused, frames of 7 bytes leave 16 - 8 =
    // 8 and pass.
    const uint64_t emptyShortfall = ChunkBytes(frameSize_) - ChunkBytes(0);
    if (plan_.size() == 1) {
      plan_.front().chunkBytes -= emptyFrames_ * emptyShortfall;
    } else if (emptyFrames_ > 0 && emptyShortfall < 8) {
      return Refuse("empty frames among frames of " + std::to_string(frameSize_) +
                    " bytes in several RIFF parts: no JUNK chunk fits their place");
    }
  }

  // The sizes of the lists, written at once when streamed and patched at
  // Finish otherwise.
  // Uncounted, the RIFF and 'movi' sizes stay 0: to the end of the stream.
  const auto list = [this](uint32_t id, uint32_t type, uint64_t size) {
    return streamed_ ? chunks_.BeginSizedList(id, type, static_cast<uint32_t>(size))
                     : chunks_.BeginList(id, type);
  };
  // Takes HeaderListBytes apart again: what remains is the size field of the stream list, which
  // counts the list type but not its own 8 bytes.
  const uint64_t strl = headerListBytes_ - 12 - ChunkBytes(kMainHeaderSize) - 8 -
                        (openDml_ ? 12 + ChunkBytes(kOpenDmlHeaderSize) : 0);
  const Part first = streamed_ && counted_ ? plan_.front() : Part{};
  const uint64_t movi =
      !counted_ ? 0
                : 4 + first.chunkBytes +
                      (openDml_ ? 8 + kIndexHeaderSize + kStandardEntrySize * first.frames : 0);
  // The chunks behind the frames close the last part.
  const uint64_t trailing = streamed_ && counted_ && plan_.size() == 1 ? TrailingChunksBytes() : 0;
  const uint64_t riff =
      counted_ ? PartBytes(true, first.chunkBytes, first.frames) - 8 + trailing : 0;

  bool ok = list(kFourCcRiff, kFourCcAvi, riff) &&
            list(kFourCcList, kFourCcHeaderList, headerListBytes_ - 8);
  // Finish patches only the data of this chunk, so the offset skips its 8-byte header.
  // superIndexOffset_ below keeps the header in, because Finish also turns its id from JUNK into
  // 'indx'.
  mainHeaderOffset_ = chunks_.Position() + 8;
  // The part must exist before MainHeader runs, which reads the frame count of parts_.front() for
  // a sought file.
  parts_.push_back({});
  ok = ok && chunks_.WriteChunk(kFourCcMainHeader, SerializeMainHeader(MainHeader())) &&
       list(kFourCcList, kFourCcStreamList, strl);
  streamHeaderOffset_ = chunks_.Position() + 8;
  ok = ok && chunks_.WriteChunk(kFourCcStreamHeader, SerializeStreamHeader(FinalStreamHeader())) &&
       chunks_.WriteChunk(kFourCcStreamFormat, format_) &&
       (name_.empty() || chunks_.WriteChunk(kFourCcStreamName, name));
  if (openDml_) {
    // Until Finish fills it the super index is JUNK, which readers skip:
    // a file never finished is read by a scan of its parts.
    superIndexOffset_ = chunks_.Position();
    ok = ok &&
         (streamed_ ? chunks_.WriteChunk(kFourCcSuperIndex, SuperIndex())
                    : chunks_.WriteChunk(
                          kFourCcJunk, std::vector<uint8_t>(kIndexHeaderSize +
                                                            kSuperEntrySize * superIndexEntries_)));
  }
  // Ends the stream list. The list of the OpenDML header lies beside it in the header list, which
  // is ended just before 'movi' begins.
  ok = ok && chunks_.EndChunk();
  if (openDml_) {
    ok = ok && list(kFourCcList, kFourCcOpenDmlList, 4 + ChunkBytes(kOpenDmlHeaderSize));
    openDmlHeaderOffset_ = chunks_.Position() + 8;
    ok = ok && chunks_.WriteChunk(kFourCcOpenDmlHeader, OpenDmlHeader()) && chunks_.EndChunk();
  }
  ok = ok && chunks_.EndChunk() && list(kFourCcList, kFourCcMovieList, movi);
  parts_.back().moviTypeOffset = chunks_.Position() - 4;
  partOpen_ = true;
  return ok || WriteFailed();
}

bool AviWriter::BeginExtensionPart() {
  Part part;
  part.riffOffset = chunks_.Position();
  // Taken before the new part is pushed, so it is the new part's place in plan_.
  const std::size_t index = parts_.size();
  bool ok = false;
  if (streamed_) {
    const Part& planned = plan_[index];
    // The RIFF size leaves out its own 8 bytes, and the 'movi' size another 12 for the 'AVIX' type
    // and the list header. For the 100 frames of 1000 bytes that is 101648 and 101636. Trailing
    // data lies behind 'movi' and so raises the RIFF size only.
    const uint64_t riff = PartBytes(false, planned.chunkBytes, planned.frames) - 8;
    const uint64_t trailing = index + 1 == plan_.size() ? TrailingChunksBytes() : 0;
    ok = chunks_.BeginSizedList(kFourCcRiff, kFourCcAviExtension,
                                static_cast<uint32_t>(riff + trailing)) &&
         chunks_.BeginSizedList(kFourCcList, kFourCcMovieList, static_cast<uint32_t>(riff - 12));
  } else {
    ok = chunks_.BeginList(kFourCcRiff, kFourCcAviExtension) &&
         chunks_.BeginList(kFourCcList, kFourCcMovieList);
  }
  part.moviTypeOffset = chunks_.Position() - 4;
  parts_.push_back(part);
  partOpen_ = true;
  return ok;
}

// Each frame reaches the system before the call returns, so a full disk
// fails the frame that does not fit; what reached the file of that frame is
// cut off again, leaving whole chunks only.
bool AviWriter::WriteFrame(std::span<const uint8_t> data, uint32_t flags) {
  return AppendFrame(data.size(), flags, [&] {
    return chunks_.WriteChunkThrough(kFrameChunk, data) || WriteFailed();
  });
}

bool AviWriter::WriteFrameInPlace(uint32_t size, uint32_t flags, const FrameFill& fill) {
  return AppendFrame(size, flags, [&] {
    std::array<uint8_t, 8> header{};
    StoreLe32(header.data(), kFrameChunk);
    StoreLe32(header.data() + 4, size);
    // The position is read before the header goes out, so the data begins 8 bytes on. The room is
    // made before `fill` runs, as `fill` writes through the descriptor and does not move the chunk
    // writer's position.
    const uint64_t dataOffset = chunks_.Position() + header.size();
    // The pad byte of an odd size stays a hole, which reads as 0.
    if (!file_->WriteThroughLeavingRoom(header, uint64_t{size} + size % 2)) return WriteFailed();
    if (const int error = fill(file_->Descriptor(), dataOffset); error != 0) {
      failure_ = WriteFailure(error);
      return false;
    }
    return true;
  });
}

bool AviWriter::AppendFrame(uint64_t dataSize, uint32_t flags,
                            const std::function<bool()>& write) {
  if (!headersWritten_ || finished_) return Refuse("a frame before the format, or after the end");
  if (streamed_ && counted_) {
    // With 10 frames announced, 3 of them empty, and a nonzero image size, exactly 3 zero-length
    // and 7 full frames are accepted, in whatever order they come.
    const bool empty = dataSize == 0 && emptyFramesWritten_ < emptyFrames_;
    const bool full = dataSize == frameSize_ &&
                      frames_ - emptyFramesWritten_ < streamHeader_.length - emptyFrames_;
    if (!empty && !full) {
      return Refuse("a frame of " + std::to_string(dataSize) + " bytes or past the " +
                    std::to_string(streamHeader_.length) +
                    " announced: standard output takes the frames announced");
    }
  }
  if (dataSize > kLargestFrame) {
    return Refuse("a frame of " + std::to_string(dataSize) + " bytes, past 2^31 - 1");
  }
  if (!partOpen_) return Refuse("the file ended with a part whose indexes failed");
  if (frames_ == UINT32_MAX) return Refuse("2^32 - 1 frames: the most a stream counts");
  const uint64_t chunk = ChunkBytes(dataSize);
  // Streamed, the parts end where they were planned to.
  const bool partFull = !counted_   ? false
                        : streamed_ ? parts_.back().frames == plan_[parts_.size() - 1].frames
                                    : !FitsInPart(parts_.back(), chunk);
  if (partFull) {
    if (!openDml_) {
      return Refuse("the frame and the index would pass the " + std::to_string(kLargestRiffPart) +
                    " bytes an AVI file can hold");
    }
    if (parts_.size() == superIndexEntries_) {
      return Refuse("the super index holds " + std::to_string(superIndexEntries_) +
                    " RIFF parts, all of them full");
    }
    // Ending a part can fail without a write error on the file itself, for instance when the
    // spooled index entries cannot be read back, so the two cases report different reasons.
    if (!EndPart() || !BeginExtensionPart()) {
      if (file_->Error() != 0) return WriteFailed();
      return Refuse("the indexes of RIFF part " + std::to_string(parts_.size()) + " did not fit");
    }
  }
  // Taken only after a possible BeginExtensionPart, whose push_back may move the parts and leave
  // an earlier reference dangling.
  Part& part = parts_.back();
  const uint64_t chunkStart = chunks_.Position();
  if (!write()) {
    file_->CutBack(chunkStart);
    return false;
  }
  const auto size = static_cast<uint32_t>(dataSize);
  // Only the size and key flag are kept; the index gives the offsets back when it is walked. If
  // the entry cannot be kept, the chunk already written is cut off too, so chunks and entries stay
  // in step. The counts below change only once both have succeeded.
  if (counted_ && !partIndex_.Add(size, (flags & AVIIF_KEYFRAME) != 0)) {
    failure_ = WriteFailure(partIndex_.Error());
    file_->CutBack(chunkStart);
    return false;
  }
  if (dataSize == 0) ++emptyFramesWritten_;
  part.chunkBytes += chunk;
  ++part.frames;
  ++frames_;
  largestChunk_ = std::max(largestChunk_, size);
  return true;
}

bool AviWriter::WriteStandardIndex(const Part& part) {
  const uint64_t size = kIndexHeaderSize + kStandardEntrySize * part.frames;
  std::array<uint8_t, kIndexHeaderSize> header{};
  StoreLe16(&header[0], 2);  // longs an entry
  header[3] = 1;             // an index of chunks
  StoreLe32(&header[4], part.frames);
  StoreLe32(&header[8], kFrameChunk);
  // Entries count from the 'movi' list type to the chunk's data.
  StoreLe64(&header[12], part.moviTypeOffset);
  bool ok = chunks_.BeginSizedChunk(kFourCcStandardIndex, static_cast<uint32_t>(size)) &&
            chunks_.Write(header);
  EntryPieces pieces(chunks_);
  ok = ok && partIndex_.ForEach([&](uint64_t offset, uint32_t frameSize, bool key) {
    std::array<uint8_t, kStandardEntrySize> entry{};
    // Skips the 4-byte list type and the 8-byte chunk header. A second frame behind one of 1000
    // bytes has offset 1008 and gets 1020 here, against 1012 in the legacy index, which points at
    // the header.
    StoreLe32(&entry[0], static_cast<uint32_t>(4 + offset + 8));
    StoreLe32(&entry[4], frameSize | (key ? 0 : kNotKeyFrame));
    return pieces.Add(entry);
  });
  // Flush and EndChunk run even after a failure: the index chunk must be closed before EndPart can
  // close the 'movi' list around it.
  ok = pieces.Flush() && ok;
  ok = chunks_.EndChunk() && ok;
  // Pushes a sought file's index out now, so a full disk shows while EndPart can still cut the
  // index off.
  return ok && (streamed_ || file_->Flush());
}

// Covers the first part only, and must run before EndPart clears partIndex_, which still holds
// that part's entries.
bool AviWriter::WriteLegacyIndex() {
  const uint64_t size = kLegacyEntrySize * parts_.front().frames;
  bool ok = chunks_.BeginSizedChunk(kFourCcLegacyIndex, static_cast<uint32_t>(size));
  EntryPieces pieces(chunks_);
  ok = ok && partIndex_.ForEach([&](uint64_t offset, uint32_t frameSize, bool key) {
    std::array<uint8_t, kLegacyEntrySize> entry{};
    StoreLe32(&entry[0], kFrameChunk);
    StoreLe32(&entry[4], key ? AVIIF_KEYFRAME : 0);
    // Offsets count from the 'movi' list type to the chunk's header.
    StoreLe32(&entry[8], static_cast<uint32_t>(4 + offset));
    StoreLe32(&entry[12], frameSize);
    return pieces.Add(entry);
  });
  ok = pieces.Flush() && ok;
  ok = chunks_.EndChunk() && ok;
  return ok && (streamed_ || file_->Flush());
}

bool AviWriter::AddTrailingChunks(uint32_t code, uint64_t size, TrailingData read) {
  if ((streamed_ && headersWritten_) || trailing_ || finished_) return false;
  trailing_ = Trailing{code, size, std::move(read)};
  return true;
}

uint64_t AviWriter::TrailingChunksBytes() const {
  if (!trailing_) return 0;
  const uint64_t size = trailing_->size;
  const uint64_t chunks = (size + kMostTrailingChunkBytes - 1) / kMostTrailingChunkBytes;
  // The largest chunk size is even, so only the last chunk can need a pad byte. 2^30 + 5 bytes
  // make two chunks, the last of 5, and take 16 + 2^30 + 5 + 1 bytes. No data gives no chunk and 0
  // bytes.
  const uint64_t lastChunk = size - (chunks == 0 ? 0 : (chunks - 1) * kMostTrailingChunkBytes);
  return 8 * chunks + size + lastChunk % 2;
}

bool AviWriter::WriteTrailingChunks() {
  if (!trailing_) return true;
  constexpr uint64_t kPieceBytes = uint64_t{1} << 20;
  std::vector<uint8_t> piece(std::min(trailing_->size, kPieceBytes));
  const uint64_t start = chunks_.Position();
  bool ok = true;
  for (uint64_t left = trailing_->size; left > 0 && ok;) {
    const uint64_t chunkBytes = std::min(left, kMostTrailingChunkBytes);
    ok = streamed_ ? chunks_.BeginSizedChunk(trailing_->code, static_cast<uint32_t>(chunkBytes))
                   : chunks_.BeginChunk(trailing_->code);
    for (uint64_t done = 0; done < chunkBytes && ok;) {
      const auto bytes =
          static_cast<std::size_t>(std::min<uint64_t>(piece.size(), chunkBytes - done));
      // `read` gets consecutive pieces of at most 1 MiB, shorter at the end of a chunk, and must
      // fill each one whole.
      ok = trailing_->read({piece.data(), bytes}) && chunks_.Write({piece.data(), bytes});
      done += bytes;
    }
    ok = chunks_.EndChunk() && ok;
    left -= chunkBytes;
  }
  // Flushed here, so a failure is known as theirs and not the headers'.
  ok = ok && file_->Flush();
  if (!ok) {
    // Without an error on the file the failure came from `read`. Either way all trailing chunks
    // are cut off, not just the broken one.
    failure_ = file_->Error() != 0
                   ? WriteFailure(file_->Error())
                   : AviFailure{"the data of the chunks after the frames could not be read", 0};
    file_->CutBack(start);
  }
  trailingWritten_ = ok;
  return ok;
}

// An index that does not fit is cut off again: the part ends with its
// frames, and readers find them by a scan.
bool AviWriter::EndPart() {
  // Cleared first, so that after a failure further frames are refused and Finish does not end the
  // same part twice.
  partOpen_ = false;
  const Part& part = parts_.back();
  const bool first = parts_.size() == 1;
  if (streamed_ && part.chunkBytes < plan_[parts_.size() - 1].chunkBytes) {
    // The place of the frames that came as empty chunks.
    uint64_t junk = plan_[parts_.size() - 1].chunkBytes - part.chunkBytes - 8;
    if (!chunks_.BeginSizedChunk(kFourCcJunk, static_cast<uint32_t>(junk))) return false;
    const std::vector<uint8_t> zeros(kIndexPieceSize);
    for (; junk > 0; junk -= std::min<uint64_t>(junk, zeros.size())) {
      if (!chunks_.Write({zeros.data(), std::min<uint64_t>(junk, zeros.size())})) return false;
    }
    if (!chunks_.EndChunk()) return false;
  }
  if (openDml_) {
    const uint64_t moviEnd = chunks_.Position();
    if (!WriteStandardIndex(part)) {
      indexesWhole_ = false;
      // Streamed output cannot be cut back, so the failure is final there. A sought file drops the
      // partial index and goes on to close its lists properly; indexesWhole_ still makes the
      // result false.
      if (streamed_ || !file_->CutBack(moviEnd)) return false;
    }
  }
  if (!chunks_.EndChunk()) return false;
  if (first) {
    const uint64_t moviEnd = chunks_.Position();
    // Written after the 'movi' list is closed, as 'idx1' lies beside it in the RIFF part. When it
    // fails, hasIndex_ also takes the index flag out of the patched main header.
    hasIndex_ = WriteLegacyIndex();
    if (!hasIndex_ && (streamed_ || !file_->CutBack(moviEnd))) return false;
  }
  partIndex_.Clear();
  // Only Finish sets finished_, so a part that ends because it is full gets no trailing chunks.
  const bool trailed = !finished_ || WriteTrailingChunks();
  return chunks_.EndChunk() && indexesWhole_ && hasIndex_ && trailed;
}

// The frames are on the disk already and the sizes and headers are patched
// in place, which needs no new room there. When an index does not fit, the
// file is left without it: readers then find the frames by a scan of the
// 'movi' lists, and no frame is lost.
// False when anything, the indexes included, could not be written.
bool AviWriter::Finish() {
  // A repeated call gives true whatever the first one returned, so only the first result tells of
  // a failure.
  if (finished_) return true;
  // Set before EndPart, which takes it as the sign that this is the last part and the trailing
  // chunks are due.
  finished_ = true;
  if (!headersWritten_) return file_->Close();
  // Nothing follows the last frame, and nothing is patched.
  if (!counted_) return file_->Close();
  if (streamed_ && frames_ != streamHeader_.length) {
    // Nothing can be patched back: the file ends after the last frame.
    file_->Close();
    return false;
  }
  bool ok = partOpen_ ? EndPart() : indexesWhole_ && hasIndex_;
  if (!streamed_) {
    // The super index stays JUNK unless every part has its standard index.
    if (openDml_ && indexesWhole_) {
      // Header and entries go out as one patch of the same length as the JUNK chunk, 8 + 24 + 16 *
      // 256 = 4128 bytes with the least room, so nothing behind it moves.
      std::vector<uint8_t> superIndex(8);
      StoreLe32(&superIndex[0], kFourCcSuperIndex);
      StoreLe32(&superIndex[4],
                static_cast<uint32_t>(kIndexHeaderSize + kSuperEntrySize * superIndexEntries_));
      const std::vector<uint8_t> entries = SuperIndex();
      superIndex.insert(superIndex.end(), entries.begin(), entries.end());
      ok = file_->Patch(superIndexOffset_, superIndex) && ok;
    }
    if (openDml_) ok = file_->Patch(openDmlHeaderOffset_, OpenDmlHeader()) && ok;
    ok = file_->Patch(mainHeaderOffset_, SerializeMainHeader(MainHeader())) &&
         file_->Patch(streamHeaderOffset_, SerializeStreamHeader(FinalStreamHeader())) && ok;
  }
  // Close comes first in the expression, so the file is closed even when an earlier step failed.
  return file_->Close() && ok;
}
