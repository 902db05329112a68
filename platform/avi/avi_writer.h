#pragma once

// Writes an AVI 1.0 file with one stream: the headers when the format is set,
// then one chunk per frame, then the index and the final counts at Finish.
// Until Finish the sizes of RIFF and 'movi' stay 0, which our reader takes
// as "up to the end of the file".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_failure.h"
#include "platform/avi/avi_headers.h"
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
  // until Finish. Readers take the frames up to the end of the stream.
  static std::unique_ptr<AviWriter> CreateStreamedUncounted();
  ~AviWriter();

  // The one stream of the file; false for a second one.
  bool AddStream(const AviStreamHeader& header, const std::string& name);
  // Streamed and counted: of the frames the stream header announces,
  // `frames` come as empty chunks (dropped frames, each showing the frame
  // before), the rest of the image size; given before SetFormat. A file
  // that is sought, or an uncounted one, takes empty chunks among its
  // frames without it.
  bool AnnounceEmptyFrames(uint32_t frames);
  // Writes the headers; false without a stream or for a second format.
  bool SetFormat(std::span<const uint8_t> format);
  // Appends the next frame of the stream and hands it to the system; on a
  // failure the file still ends with the last whole frame.
  bool WriteFrame(std::span<const uint8_t> data, uint32_t flags);
  // Fills the next piece of data for the chunks after the frames.
  using TrailingData = std::function<bool(std::span<uint8_t> piece)>;
  // Has Finish write, behind the frames and the index, `size` bytes of data
  // in chunks of `code` (each at most kMostTrailingChunkBytes), which
  // `read` gives piece by piece; false for a file written to a stream or a
  // second call. When `read` fails, the file ends without them and Finish
  // fails.
  bool AddTrailingChunks(uint32_t code, uint64_t size, TrailingData read);
  static constexpr uint64_t kMostTrailingChunkBytes = uint64_t{1} << 30;
  // Writes the index, patches the counts and closes the file; the file is a
  // valid AVI file with every frame written, also when the index had to be
  // left out.
  bool Finish();

  uint32_t FramesWritten() const { return frames_; }
  // Why SetFormat or WriteFrame failed last.
  const AviFailure& Failure() const { return failure_; }
  // Runs of frames the index keeps; beyond this many the index is left out
  // and readers find the frames by a scan of 'movi'.
  static constexpr std::size_t kMostIndexRuns = std::size_t{1} << 16;
  std::size_t IndexRuns() const { return index_.size(); }

 private:
  // Frames one after another with one size and flags: the index needs no
  // memory per frame, as their positions follow from the first.
  struct IndexRun {
    uint32_t flags;
    uint32_t firstOffset;  // of the first chunk header, from the 'movi' list type
    uint32_t size;
    uint32_t count;
  };

  AviWriter(std::unique_ptr<BufferedFileWriter> file, bool streamed, bool counted = true);
  // The frames the headers count: all written, or all announced (none
  // when uncounted).
  uint32_t HeaderFrames() const {
    return !counted_ ? 0 : streamed_ ? streamHeader_.length : frames_;
  }
  AviMainHeader MainHeader() const;
  // Keeps the reason and gives false.
  bool Refuse(std::string reason);
  // Keeps the system's reason of the file's failed write and gives false.
  bool WriteFailed();
  AviStreamHeader FinalStreamHeader() const;
  void AddToIndex(uint32_t flags, uint32_t offset, uint32_t size);
  bool WriteIndex();
  bool WriteTrailingChunks();

  std::unique_ptr<BufferedFileWriter> file_;
  RiffChunkWriter chunks_;
  bool hasStream_ = false;
  const bool streamed_;
  const bool counted_;  // the headers give the sizes and counts
  uint32_t frameSize_ = 0;  // streamed: of every frame but the empty ones
  uint32_t emptyFrames_ = 0;         // streamed: empty chunks announced
  uint32_t emptyFramesWritten_ = 0;  // streamed
  bool headersWritten_ = false;
  bool finished_ = false;
  bool hasIndex_ = true;    // until the index failed to fit
  bool keepsIndex_ = true;  // until the frames needed too many runs
  AviStreamHeader streamHeader_;
  std::string name_;
  std::vector<uint8_t> format_;
  uint64_t mainHeaderOffset_ = 0;
  uint64_t streamHeaderOffset_ = 0;
  uint64_t moviTypeOffset_ = 0;
  uint32_t largestChunk_ = 0;
  uint32_t frames_ = 0;
  std::vector<IndexRun> index_;
  struct Trailing {
    uint32_t code;
    uint64_t size;
    TrailingData read;
  };
  std::optional<Trailing> trailing_;
  AviFailure failure_;
};
