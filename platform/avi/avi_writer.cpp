#include "platform/avi/avi_writer.h"

#include <algorithm>
#include <cstdlib>

#include "frame/byte_order.h"
#include "platform/avi/riff_fourcc.h"

namespace {

constexpr uint32_t kFrameChunk = MakeFourCc('0', '0', 'd', 'b');
constexpr std::size_t kIndexEntrySize = 16;
// RIFF sizes are 32-bit: the whole file must stay within 8 + 2^32 - 1 bytes.
constexpr uint64_t kLargestFile = 8 + uint64_t{0xFFFFFFFF};

uint32_t ClampTo32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFF));
}

}  // namespace

std::unique_ptr<AviWriter> AviWriter::Create(const char* path, bool mustBeNew) {
  std::unique_ptr<BufferedFileWriter> file(BufferedFileWriter::Create(path, mustBeNew));
  if (!file) return nullptr;
  return std::unique_ptr<AviWriter>(new AviWriter(std::move(file), false));
}

std::unique_ptr<AviWriter> AviWriter::CreateStreamed() {
  std::unique_ptr<BufferedFileWriter> file(BufferedFileWriter::OnStandardOutput());
  if (!file) return nullptr;
  return std::unique_ptr<AviWriter>(new AviWriter(std::move(file), true));
}

std::unique_ptr<AviWriter> AviWriter::CreateStreamedUncounted() {
  std::unique_ptr<BufferedFileWriter> file(BufferedFileWriter::OnStandardOutput());
  if (!file) return nullptr;
  return std::unique_ptr<AviWriter>(new AviWriter(std::move(file), true, false));
}

AviWriter::AviWriter(std::unique_ptr<BufferedFileWriter> file, bool streamed, bool counted)
    : file_(std::move(file)), chunks_(*file_), streamed_(streamed), counted_(counted) {
  if (!counted_) {
    hasIndex_ = false;
    keepsIndex_ = false;
  }
}

AviWriter::~AviWriter() { Finish(); }

bool AviWriter::AddStream(const AviStreamHeader& header, const std::string& name) {
  if (hasStream_) return false;
  hasStream_ = true;
  streamHeader_ = header;
  name_ = name;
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

AviMainHeader AviWriter::MainHeader() const {
  AviMainHeader header;
  const uint64_t rate = streamHeader_.rate;
  const uint64_t scale = streamHeader_.scale;
  if (rate != 0) header.microSecPerFrame = ClampTo32((1000000 * scale + rate / 2) / rate);
  if (scale != 0) header.maxBytesPerSec = ClampTo32((largestChunk_ * rate + scale - 1) / scale);
  header.flags = hasIndex_ ? kAvifHasIndex : 0;
  header.totalFrames = HeaderFrames();
  header.streams = 1;
  header.suggestedBufferSize = largestChunk_;
  if (format_.size() >= 12) {
    header.width = LoadLe32(&format_[4]);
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

bool AviWriter::AnnounceEmptyFrames(uint32_t frames) {
  if (!streamed_ || !counted_ || headersWritten_ || frames > streamHeader_.length) {
    return Refuse("empty frames announced for a file that is sought or uncounted, after the "
                  "format, or past the frames announced");
  }
  emptyFrames_ = frames;
  return true;
}

bool AviWriter::SetFormat(std::span<const uint8_t> format) {
  if (!hasStream_ || headersWritten_ || finished_) {
    return Refuse("a format set before the stream, or a second one");
  }
  headersWritten_ = true;
  format_.assign(format.begin(), format.end());
  std::vector<uint8_t> name(name_.begin(), name_.end());
  name.push_back(0);
  if (streamed_ && counted_) {
    if (format_.size() < 24) {
      return Refuse("a format of " + std::to_string(format_.size()) +
                    " bytes: standard output needs the image size of a bitmap format");
    }
    frameSize_ = LoadLe32(&format_[20]);
    largestChunk_ = frameSize_;
  } else if (!counted_ && format_.size() >= 24) {
    // The headers are final at once: they suggest the bitmap's image size.
    largestChunk_ = LoadLe32(&format_[20]);
  }

  // The sizes of the lists, written at once when streamed and patched at
  // Finish otherwise.
  const auto chunk = [](uint64_t data) { return 8 + data + data % 2; };
  const uint64_t frames = HeaderFrames();
  const uint64_t strl = 4 + chunk(kStreamHeaderSize) + chunk(format_.size()) +
                        (name_.empty() ? 0 : chunk(name.size()));
  const uint64_t hdrl = 4 + chunk(kMainHeaderSize) + 8 + strl;
  const std::string tooLarge = "the frames announced do not fit into one AVI file";
  if (streamed_ && frames > 0 && chunk(frameSize_) > kLargestFile / frames) return Refuse(tooLarge);
  // Uncounted, the RIFF and 'movi' sizes stay 0: to the end of the stream.
  const uint64_t movi =
      counted_ ? 4 + (frames - emptyFrames_) * chunk(frameSize_) + emptyFrames_ * chunk(0) : 0;
  const uint64_t riff = counted_ ? 4 + 8 + hdrl + 8 + movi + 8 + kIndexEntrySize * frames : 0;
  if (streamed_ && 8 + riff > kLargestFile) return Refuse(tooLarge);
  const auto list = [this](uint32_t id, uint32_t type, uint64_t size) {
    return streamed_ ? chunks_.BeginSizedList(id, type, static_cast<uint32_t>(size))
                     : chunks_.BeginList(id, type);
  };

  bool ok = list(kFourCcRiff, kFourCcAvi, riff) && list(kFourCcList, kFourCcHeaderList, hdrl);
  mainHeaderOffset_ = chunks_.Position() + 8;
  ok = ok && chunks_.WriteChunk(kFourCcMainHeader, SerializeMainHeader(MainHeader())) &&
       list(kFourCcList, kFourCcStreamList, strl);
  streamHeaderOffset_ = chunks_.Position() + 8;
  ok = ok && chunks_.WriteChunk(kFourCcStreamHeader, SerializeStreamHeader(FinalStreamHeader())) &&
       chunks_.WriteChunk(kFourCcStreamFormat, format_) &&
       (name_.empty() || chunks_.WriteChunk(kFourCcStreamName, name)) && chunks_.EndChunk() &&
       chunks_.EndChunk() && list(kFourCcList, kFourCcMovieList, movi);
  moviTypeOffset_ = chunks_.Position() - 4;
  return ok || WriteFailed();
}

// Each frame reaches the system before the call returns, so a full disk
// fails the frame that does not fit; what reached the file of that frame is
// cut off again, leaving whole chunks only.
bool AviWriter::WriteFrame(std::span<const uint8_t> data, uint32_t flags) {
  if (!headersWritten_ || finished_) return Refuse("a frame before the format, or after the end");
  if (streamed_ && counted_) {
    const bool empty = data.empty() && emptyFramesWritten_ < emptyFrames_;
    const bool full = data.size() == frameSize_ &&
                      frames_ - emptyFramesWritten_ < streamHeader_.length - emptyFrames_;
    if (!empty && !full) {
      return Refuse("a frame of " + std::to_string(data.size()) + " bytes or past the " +
                    std::to_string(streamHeader_.length) +
                    " announced: standard output takes the frames announced");
    }
  }
  const uint64_t chunkStart = chunks_.Position();
  const uint64_t chunkEnd = chunkStart + 8 + data.size() + data.size() % 2;
  const uint64_t indexSize = 8 + kIndexEntrySize * (uint64_t{frames_} + 1);
  if (counted_ && chunkEnd + indexSize > kLargestFile) {
    return Refuse("the frame and the index would pass the " + std::to_string(kLargestFile) +
                  " bytes an AVI file can hold");
  }
  const uint64_t offset = chunkStart - moviTypeOffset_;
  if (!chunks_.WriteChunkThrough(kFrameChunk, data)) {
    WriteFailed();
    file_->CutBack(chunkStart);
    return false;
  }
  const uint32_t size = static_cast<uint32_t>(data.size());
  AddToIndex(flags & AVIIF_KEYFRAME, static_cast<uint32_t>(offset), size);
  ++frames_;
  if (data.empty()) ++emptyFramesWritten_;
  largestChunk_ = std::max(largestChunk_, size);
  return true;
}

void AviWriter::AddToIndex(uint32_t flags, uint32_t offset, uint32_t size) {
  if (!keepsIndex_) return;
  if (!index_.empty()) {
    IndexRun& last = index_.back();
    const uint64_t step = 8 + uint64_t{last.size} + last.size % 2;
    if (last.flags == flags && last.size == size &&
        last.firstOffset + last.count * step == offset) {
      ++last.count;
      return;
    }
  }
  if (index_.size() == kMostIndexRuns) {
    keepsIndex_ = false;
    index_ = {};
    return;
  }
  index_.push_back({flags, offset, size, 1});
}

bool AviWriter::WriteIndex() {
  bool ok = streamed_ ? chunks_.BeginSizedChunk(kFourCcLegacyIndex,
                                                static_cast<uint32_t>(kIndexEntrySize * frames_))
                      : chunks_.BeginChunk(kFourCcLegacyIndex);
  for (const IndexRun& run : index_) {
    const uint32_t step = 8 + run.size + run.size % 2;
    for (uint32_t k = 0; k < run.count && ok; ++k) {
      uint8_t bytes[kIndexEntrySize];
      StoreLe32(bytes, kFrameChunk);
      StoreLe32(bytes + 4, run.flags);
      StoreLe32(bytes + 8, run.firstOffset + k * step);
      StoreLe32(bytes + 12, run.size);
      ok = chunks_.Write(bytes);
    }
  }
  ok = chunks_.EndChunk() && ok;
  return ok && file_->Flush();
}

bool AviWriter::AddTrailingChunks(uint32_t code, uint64_t size, TrailingData read) {
  if (streamed_ || trailing_ || finished_) return false;
  trailing_ = Trailing{code, size, std::move(read)};
  return true;
}

bool AviWriter::WriteTrailingChunks() {
  if (!trailing_) return true;
  constexpr uint64_t kPieceBytes = uint64_t{1} << 20;
  std::vector<uint8_t> piece(std::min(trailing_->size, kPieceBytes));
  const uint64_t start = chunks_.Position();
  bool ok = true;
  for (uint64_t left = trailing_->size; left > 0 && ok;) {
    const uint64_t chunkBytes = std::min(left, kMostTrailingChunkBytes);
    ok = chunks_.BeginChunk(trailing_->code);
    for (uint64_t done = 0; done < chunkBytes && ok;) {
      const auto bytes =
          static_cast<std::size_t>(std::min<uint64_t>(piece.size(), chunkBytes - done));
      ok = trailing_->read({piece.data(), bytes}) && chunks_.Write({piece.data(), bytes});
      done += bytes;
    }
    ok = chunks_.EndChunk() && ok;
    left -= chunkBytes;
  }
  if (!ok) file_->CutBack(start);
  return ok;
}

// The frames are on the disk already and the sizes and headers are patched
// in place, which needs no new room there. When the index does not fit
// whole, or was left out, the file ends with 'movi' and its main header says
// it has no index: readers then find the frames by a scan of 'movi', and no
// frame is lost.
// False when anything, the index included, could not be written.
bool AviWriter::Finish() {
  if (finished_) return true;
  finished_ = true;
  if (!headersWritten_) return file_->Close();
  // Nothing follows the last frame, and nothing is patched.
  if (!counted_) return file_->Close();
  if (streamed_ && frames_ != streamHeader_.length) {
    // Nothing can be patched back: the file ends after the last frame.
    file_->Close();
    return false;
  }
  if (!chunks_.EndChunk()) {
    file_->Close();
    return false;
  }
  const uint64_t moviEnd = chunks_.Position();
  hasIndex_ = keepsIndex_ && WriteIndex();
  const bool indexed = hasIndex_ || file_->CutBack(moviEnd);
  const bool trailed = indexed && WriteTrailingChunks();
  const bool ok = indexed && chunks_.EndChunk() && trailed &&
                  (streamed_ ||
                   (file_->Patch(mainHeaderOffset_, SerializeMainHeader(MainHeader())) &&
                    file_->Patch(streamHeaderOffset_, SerializeStreamHeader(FinalStreamHeader()))));
  return file_->Close() && ok && (hasIndex_ || !keepsIndex_);
}
