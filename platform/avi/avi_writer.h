#pragma once

// Writes an AVI file with one stream: the headers when the format is set,
// then one chunk per frame, then the indexes and the final counts at Finish.
// Until Finish the sizes of RIFF and 'movi' stay 0, which our reader takes
// as "up to the end of the file".
//
// An AVI 1.0 file is one RIFF 'AVI ' part with its 'idx1' and stays within
// 4 GB. An OpenDML file goes on past that in further RIFF 'AVIX' parts, each
// of at most a part size: every part's 'movi' list ends with a standard
// index ('ix00') of its chunks, the stream list holds the super index
// ('indx') of those, the first part keeps its 'idx1' for readers that know
// no OpenDML, and 'dmlh' counts every frame. A part ends when the next frame
// would pass its size, or holds the most frames a part takes, so no count
// needs to be known in advance.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_failure.h"
#include "platform/avi/avi_file_services.h"
#include "platform/avi/avi_headers.h"
#include "platform/avi/avi_index_runs.h"
#include "platform/avi/buffered_file_writer.h"
#include "platform/avi/riff_chunk_writer.h"

class AviWriter {
 public:
  // With `mustBeNew` an existing file is refused (EEXIST).
  static std::unique_ptr<AviWriter> Create(const char* path, bool mustBeNew = false);
  // Onto standard output, written front to back and never sought, so a
  // pipe can take it: the stream header's length and the format's image
  // size (biSizeImage), both given before SetFormat, fix every size, and
  // the headers carry them from the start; each frame must have that size.
  // When fewer frames come, Finish ends the file short after the last frame
  // and fails.
  static std::unique_ptr<AviWriter> CreateStreamed();
  // Onto standard output when the frames are not known in advance: the
  // sizes of RIFF and 'movi', the frame counts and the stream's length stay
  // 0, the file has no index, and frames of any size and number follow
  // until Finish. Readers take the frames up to the end of the stream. Such
  // a stream stays one RIFF part, OpenDML or not.
  static std::unique_ptr<AviWriter> CreateStreamedUncounted();
  ~AviWriter();

  static constexpr uint64_t kRiffPartBytes = kAviRiffPartBytes;
  // Largest part size: a RIFF size is 32-bit.
  static constexpr uint64_t kLargestRiffPart = 8 + uint64_t{0xFFFFFFFF};
  // Frames of one RIFF part of an OpenDML file at the most, so that the
  // entries its indexes keep until it ends stay within 8 MiB however small
  // and unequal the frames are.
  static constexpr uint32_t kMostPartFrames = uint32_t{1} << 20;
  // Standard indexes the super index has room for at the least; more when
  // the stream header's length announces more parts.
  static constexpr uint32_t kSuperIndexEntries = 256;
  // At the most: 512 KiB of header, which readers still take for a header.
  static constexpr uint32_t kMostSuperIndexEntries = uint32_t{1} << 15;

  // Before SetFormat: write an OpenDML file of RIFF parts of at most
  // `partBytes` (up to kLargestRiffPart) each; a part holds one frame at
  // the least, whatever its size. False once the format is set, or for a
  // size past the largest.
  bool UseOpenDml(uint64_t partBytes = kRiffPartBytes);
  // The one stream of the file; false for a second one.
  bool AddStream(const AviStreamHeader& header, const std::string& name);
  // Streamed and counted: of the frames the stream header announces,
  // `frames` come as empty chunks (dropped frames, each showing the frame
  // before), the rest of the image size; given before SetFormat. A file
  // that is sought, or an uncounted one, takes empty chunks among its
  // frames without it. Streamed OpenDML parts are laid out as if every
  // frame had the image size, since where the empty ones fall is not
  // known: a part they leave short ends with a JUNK chunk in its place.
  bool AnnounceEmptyFrames(uint32_t frames);
  // Writes the headers; false without a stream or for a second format.
  bool SetFormat(std::span<const uint8_t> format);
  // Appends the next frame of the stream and hands it to the system; on a
  // failure the file still ends with the last whole frame.
  bool WriteFrame(std::span<const uint8_t> data, uint32_t flags);
  // Writes a frame's bytes into the file itself: `descriptor` at `offset`,
  // the frame's first byte. 0, or the errno of the failure.
  using FrameFill = std::function<int(int descriptor, uint64_t offset)>;
  // As WriteFrame for a frame of `size` bytes that `fill` writes, once the
  // chunk's header has reached the system; a fill that fails fails the
  // frame.
  bool WriteFrameInPlace(uint32_t size, uint32_t flags, const FrameFill& fill);
  // Fills the next piece of data for the chunks after the frames.
  using TrailingData = std::function<bool(std::span<uint8_t> piece)>;
  // Has Finish write, behind the frames and the index of the last RIFF
  // part, `size` bytes of data in chunks of `code` (each at most
  // kMostTrailingChunkBytes), which `read` gives piece by piece; false for a
  // second call, or for a file written to a stream once its format is set
  // (its headers count them). When `read` fails, the file ends without them
  // and Finish fails.
  bool AddTrailingChunks(uint32_t code, uint64_t size, TrailingData read);
  static constexpr uint64_t kMostTrailingChunkBytes = uint64_t{1} << 30;
  // Whether Finish put the chunks AddTrailingChunks added whole into the
  // file (true when none were added); otherwise Failure() says why.
  bool TrailingChunksWritten() const { return !trailing_ || trailingWritten_; }
  // Writes the indexes, patches the counts and closes the file; the file is
  // a valid AVI file with every frame written, also when an index had to be
  // left out.
  bool Finish();

  uint32_t FramesWritten() const { return frames_; }
  // RIFF parts begun so far.
  std::size_t Parts() const { return parts_.size(); }
  // Why SetFormat or WriteFrame failed last.
  const AviFailure& Failure() const { return failure_; }
  // Runs of frames the index of the current part keeps: frames one after
  // another with one size and flags are one run. Past
  // AviIndexRuns::kMostRunsInMemory they go to a spool file without a name
  // beside the file (streamed: in $TMPDIR, else /tmp).
  std::size_t IndexRuns() const { return partIndex_.Runs(); }

 private:
  // One RIFF part: where it lies and what its standard index holds.
  struct Part {
    uint64_t riffOffset = 0;      // of its 'RIFF'
    uint64_t moviTypeOffset = 0;  // of its 'movi' list type
    uint64_t chunkBytes = 0;      // of its frame chunks
    uint32_t frames = 0;
  };

  // The index entries past those kept in memory go to `spoolFolder`.
  AviWriter(std::unique_ptr<BufferedFileWriter> file, std::string spoolFolder, bool streamed,
            bool counted = true);
  // The frames the headers count: all written, or all announced (none
  // when uncounted).
  uint32_t HeaderFrames() const {
    return !counted_ ? 0 : streamed_ ? streamHeader_.length : frames_;
  }
  // Bytes of a whole part of `frames` chunks of `chunkBytes` in all.
  uint64_t PartBytes(bool first, uint64_t chunkBytes, uint32_t frames) const;
  // Whether a chunk of `chunk` bytes still fits into `part`.
  bool FitsInPart(const Part& part, uint64_t chunk) const;
  // The parts of `frames` frames of `chunk` bytes each, as the frames will
  // fill them.
  std::vector<Part> PlanParts(uint64_t frames, uint64_t chunk) const;
  // Lays out the header list for `superIndexEntries`; its size.
  uint64_t HeaderListBytes(uint32_t superIndexEntries) const;
  // Where the standard index of `part` begins (its chunk header).
  static uint64_t StandardIndexOffset(const Part& part) {
    return part.moviTypeOffset + 4 + part.chunkBytes;
  }
  AviMainHeader MainHeader() const;
  // Keeps the reason and gives false.
  bool Refuse(std::string reason);
  // Keeps the system's reason of the file's failed write and gives false.
  bool WriteFailed();
  AviStreamHeader FinalStreamHeader() const;
  std::vector<uint8_t> SuperIndex() const;
  std::vector<uint8_t> OpenDmlHeader() const;
  // Begins RIFF 'AVIX' and its 'movi' list.
  bool BeginExtensionPart();
  // WriteFrame's checks, parts and counts around `write`, which puts the
  // chunk of `dataSize` bytes into the file.
  bool AppendFrame(uint64_t dataSize, uint32_t flags, const std::function<bool()>& write);
  // Ends the part being written with its indexes; false when they could not
  // be written, which leaves the part without them.
  bool EndPart();
  bool WriteStandardIndex(const Part& part);
  bool WriteLegacyIndex();
  bool WriteTrailingChunks();
  // Bytes of those chunks, headers and pad byte included.
  uint64_t TrailingChunksBytes() const;

  std::unique_ptr<BufferedFileWriter> file_;
  RiffChunkWriter chunks_;
  bool hasStream_ = false;
  const bool streamed_;
  const bool counted_;  // the headers give the sizes and counts
  bool openDml_ = false;
  uint64_t partBytes_ = kRiffPartBytes;
  uint32_t frameSize_ = 0;           // streamed: of every frame but the empty ones
  uint32_t emptyFrames_ = 0;         // streamed: empty chunks announced
  uint32_t emptyFramesWritten_ = 0;  // streamed
  bool headersWritten_ = false;
  bool finished_ = false;
  bool hasIndex_ = true;      // until the legacy index failed to fit
  bool indexesWhole_ = true;  // until a standard index failed to fit
  AviStreamHeader streamHeader_;
  std::string name_;
  std::vector<uint8_t> format_;
  uint64_t headerListBytes_ = 0;  // the whole 'hdrl' list
  uint64_t mainHeaderOffset_ = 0;
  uint64_t streamHeaderOffset_ = 0;
  uint64_t superIndexOffset_ = 0;  // of its chunk header
  uint32_t superIndexEntries_ = 0;
  uint64_t openDmlHeaderOffset_ = 0;
  uint32_t largestChunk_ = 0;
  uint32_t frames_ = 0;
  std::vector<Part> parts_;  // begun so far, the last one being written
  bool partOpen_ = false;
  std::vector<Part> plan_;  // streamed: every part, as the frames will fill them
  AviIndexRuns partIndex_;
  struct Trailing {
    uint32_t code;
    uint64_t size;
    TrailingData read;
  };
  std::optional<Trailing> trailing_;
  bool trailingWritten_ = false;
  AviFailure failure_;
};
