/*
 * Opens a capture by its kind and gives both kinds one way to count, find and load pictures.
 * Capture::Open builds the matching class and calls its Start, which has to succeed before the
 * capture is used. For an FRM, Start launches a thread that fills the record index through one
 * file handle, while Load looks records up there and reads through a second. For an AVI, Start
 * notes the stream's start and length, and Load asks the frame decoder. Problems while loading
 * come back as text in the LoadedFrame.
 */
#include "viewer/capture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stop_token>
#include <thread>

#include "convert/avi_handles.h"
#include "convert/file_kind.h"
#include "convert/frm_source_file.h"
#include "convert/video_stream_choice.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "platform/avi/frame_source.h"
#include "platform/avi/riff_fourcc.h"
#include "platform/file/file.h"

uint64_t PictureBytesNeeded(int32_t type, int32_t width, int32_t height) {
  // The size test has to precede the casts below, where a negative height would turn into a huge
  // unsigned number.
  if (!HasFrmDecoding(type) || width <= 0 || height <= 0) return 0;
  return static_cast<uint64_t>(FrmSourceRowBytes(type, width)) * static_cast<uint64_t>(height);
}

namespace {

// Gives the frame its size and a zeroed pixel buffer, or a failure text and a size of 0. A
// negative width or height counts as 0, which makes an empty bitmap and still returns true.
bool AllocateBitmap(LoadedFrame& frame, int32_t width, int32_t height, uint64_t limit) {
  frame.width = std::max(width, 0);
  frame.height = std::max(height, 0);
  frame.stride = Bitmap24Stride(frame.width);
  const uint64_t bytes = static_cast<uint64_t>(frame.stride) * static_cast<uint64_t>(frame.height);
  // Tested before the buffer is allocated, so an oversized picture is refused without taking the
  // memory.
  if (bytes > limit) {
    frame.failure = "picture of " + std::to_string(width) + "x" + std::to_string(height) +
                    " is larger than " + std::to_string(limit) + " bytes";
    frame.width = frame.height = 0;
    frame.stride = 0;
    return false;
  }
  frame.bgr.assign(bytes, 0);
  return true;
}

// Reads `count` bytes, as many as the file delivers.
std::size_t ReadAll(CFile& file, uint8_t* into, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    // The count has 64 bits but a piece only 32, hence the cap of 1 GiB: 2.5 GiB is read as 1, 1
    // and 0.5.
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count - done, 1u << 30));
    const uint32_t got = file.Read(into + done, piece);
    // A read of nothing ends the loop, which would otherwise never finish on a file shorter than
    // `count`.
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::size_t>(done);
}

}  // namespace

// No picture data is read until the header is complete and the sizes are within `limit`. A read
// that ends short is no failure: raw shrinks to what arrived, and the decoding is given just that.
LoadedFrame LoadFrmRecord(CFile& file, std::size_t record, const IndexedRecord& indexed,
                          const DecodeChoice& choice, uint64_t limit) {
  LoadedFrame frame;
  frame.record = record;
  frame.flipVertical = choice.flipVertical;
  frame.frm = indexed;
  const FrmFrameHeader& header = indexed.header;
  // A chosen type replaces the header's, and the bytes needed are then worked out for the chosen
  // one.
  frame.type = choice.type ? static_cast<int32_t>(*choice.type) : header.pictureType;
  if (indexed.headerBytes < kFrmHeaderSize) {
    frame.failure = "a piece of a header";
    return frame;
  }
  const uint64_t needed = PictureBytesNeeded(frame.type, header.width, header.height);
  if (needed > limit) {
    frame.failure = "picture of " + std::to_string(needed) + " bytes is larger than " +
                    std::to_string(limit) + " bytes";
    return frame;
  }
  if (!AllocateBitmap(frame, header.width, header.height, limit)) return frame;
  // With 1000 bytes needed and 600 held, 600 are read; with 1500 held, still only 1000.
  const uint64_t taken = std::min(needed, indexed.held);
  try {
    frame.raw.resize(static_cast<std::size_t>(taken));
    file.Seek(static_cast<int64_t>(indexed.offset + kFrmHeaderSize), CFile::begin);
    frame.raw.resize(ReadAll(file, frame.raw.data(), taken));
  } catch (const CFileException& error) {
    frame.failure = error.GetErrorMessage();
    return frame;
  }
  const Bitmap24View output{frame.bgr.data(), frame.width, frame.height, frame.stride};
  // The type may be any number the header holds, so IsPictureType is asked before the cast. A
  // mosaic choice for a type that is not a mosaic is ignored, and the plain decoding runs.
  const bool mosaic = choice.bayer && IsPictureType(frame.type) &&
                      IsMosaicType(static_cast<PictureType>(frame.type));
  if (mosaic) {
    DemosaicFrmPicture(static_cast<PictureType>(frame.type), *choice.bayer, header.width,
                       header.height, frame.raw, output, choice.flipVertical, 0,
                       static_cast<std::size_t>(frame.height));
    frame.demosaiced = true;
  } else {
    DecodeFrmPicture(frame.type, header.width, header.height, frame.raw, output,
                     choice.flipVertical);
  }
  // For such a type `needed` was 0, so raw is empty. Width and height stay set beside the failure,
  // unlike after a refused size.
  if (!HasFrmDecoding(frame.type)) {
    frame.failure = "picture type " + std::to_string(frame.type) + " has no decoding";
  }
  return frame;
}

namespace {

// Two handles on one file keep the walk's reading position apart from Load's seeks. The walk
// thread and the callers share index_ without a lock here, so the index itself has to allow that.
class FrmCapture final : public Capture {
 public:
  explicit FrmCapture(std::string path) : Capture(std::move(path)) {}
  ~FrmCapture() override {
    walk_.request_stop();
    // After a failed Start there is no thread, and join would then throw. Otherwise the walk
    // notices the stop request between two records.
    if (walk_.joinable()) walk_.join();
  }

  bool Start(std::string* failure) {
    CFileException error;
    // The second open is tried only if the first succeeded, so `error` describes the one that
    // failed.
    if (!walkFile_.Open(Path(), CFile::modeRead | CFile::typeBinary, &error) ||
        !loadFile_.Open(Path(), CFile::modeRead | CFile::typeBinary, &error)) {
      *failure = error.GetErrorMessage();
      return false;
    }
    walk_ = std::jthread([this](std::stop_token stop) { Walk(stop); });
    return true;
  }

  CaptureKind Kind() const override { return CaptureKind::kFrm; }
  std::size_t Count() const override { return index_.Count(); }
  bool WalkDone() const override { return done_.load(std::memory_order_acquire); }
  std::string WalkFailure() const override {
    // The walk may still be writing the string until done_ is seen true. An empty result therefore
    // means success only once WalkDone returns true.
    if (!WalkDone()) return {};
    return walkFailure_;
  }
  std::optional<IndexedRecord> Record(std::size_t record) const override {
    return index_.At(record);
  }
  RecordMarks Marks(std::size_t record) const override { return index_.Marks(record); }
  std::vector<std::size_t> MarkedRecords(std::size_t limit) const override {
    return index_.MarkedRecords(limit);
  }
  int64_t FrameNumber(std::size_t record) const override {
    const std::optional<IndexedRecord> found = index_.At(record);
    // A record not in the index gives 0 too, just like a header numbered 0; Record tells the two
    // apart.
    return found ? found->header.frameNumber : 0;
  }
  std::optional<std::size_t> FindFrameNumber(int64_t frameNumber) const override {
    // Guards the narrowing below: 4294967301 would become 5 and find the wrong record.
    if (frameNumber < INT32_MIN || frameNumber > INT32_MAX) return std::nullopt;
    return index_.FindFrameNumber(static_cast<int32_t>(frameNumber));
  }
  std::optional<double> Rate() const override { return std::nullopt; }
  std::string Codec() const override { return {}; }

  LoadedFrame Load(std::size_t record, const DecodeChoice& choice) override {
    const std::optional<IndexedRecord> found = index_.At(record);
    // Also the case for a record the walk has not reached yet, so a later call may succeed.
    if (!found) {
      LoadedFrame frame;
      frame.record = record;
      frame.failure = "no record " + std::to_string(record);
      return frame;
    }
    return LoadFrmRecord(loadFile_, record, *found, choice, kMaxFrameBytes);
  }

 private:
  void Walk(const std::stop_token& stop) {
    try {
      CFileRecordSource source(walkFile_);
      FrmRecordWalk walk(source);
      while (!stop.stop_requested()) {
        const std::optional<FrmWalkedRecord> walked = walk.Next();
        if (!walked) break;
        index_.Add({walked->offset, walked->header, walked->headerBytes, walked->dataHeld});
      }
    } catch (const CFileException& error) {
      // Caught here because an exception leaving the thread's function would end the program.
      // Records added before it stay in the index.
      walkFailure_ = error.GetErrorMessage();
    }
    // Follows the end of the file, a stop request and a file failure alike. The release store
    // pairs with the acquire in WalkDone, so a thread that sees true also sees the finished
    // walkFailure_.
    done_.store(true, std::memory_order_release);
  }

  CFile walkFile_;
  CFile loadFile_;
  FrmRecordIndex index_;
  std::string walkFailure_;  // written by the walk before done_
  std::atomic<bool> done_{false};
  std::jthread walk_;  // last: it starts once everything above exists
};

class AviCapture final : public Capture {
 public:
  explicit AviCapture(std::string path) : Capture(std::move(path)) {}

  bool Start(std::string* failure) {
    PAVIFILE rawFile = nullptr;
    AviFailure openFailure;
    if (AVIFileOpenA(&rawFile, Path().c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr,
                     &openFailure) != AVIERR_OK) {
      *failure = openFailure.reason;
      return false;
    }
    file_.reset(rawFile);
    AVIFILEINFOA fileInfo{};
    if (AVIFileInfoA(file_.get(), &fileInfo, sizeof fileInfo) != AVIERR_OK) {
      *failure = AviFileFailure(file_.get()).reason;
      return false;
    }
    VideoStreamChoice choice = ChooseVideoStream(file_.get(), fileInfo.dwStreams);
    if (choice.failure) {
      *failure = std::string(TextOf(*choice.failure).english);
      if (!choice.reason.reason.empty()) *failure += ": " + choice.reason.reason;
      return false;
    }
    stream_ = std::move(choice.stream);
    AVISTREAMINFOA info{};
    // Unreadable stream details or a scale of 0 do not fail the open; they leave the rate at 0,
    // which Rate reports as none, and the codec empty. A rate of 30000 with scale 1001 gives about
    // 29.97.
    if (AVIStreamInfoA(stream_.get(), &info, sizeof info) == AVIERR_OK && info.dwScale != 0) {
      rate_ = static_cast<double>(info.dwRate) / info.dwScale;
      codec_ = FourCcCharacters(info.fccHandler, '.');
    }
    decoder_.reset(AVIStreamGetFrameOpen(stream_.get(), nullptr));
    if (!decoder_) {
      *failure = AviStreamFailure(stream_.get()).reason;
      return false;
    }
    start_ = AVIStreamStart(stream_.get());
    // A negative length becomes 0, as the cast alone would make it an enormous count.
    length_ = static_cast<std::size_t>(std::max<int64_t>(AVIStreamLength(stream_.get()), 0));
    return true;
  }

  CaptureKind Kind() const override { return CaptureKind::kAvi; }
  std::size_t Count() const override { return length_; }
  bool WalkDone() const override { return true; }
  std::string WalkFailure() const override { return {}; }
  std::optional<IndexedRecord> Record(std::size_t) const override { return std::nullopt; }
  RecordMarks Marks(std::size_t) const override { return {}; }
  std::vector<std::size_t> MarkedRecords(std::size_t) const override { return {}; }
  int64_t FrameNumber(std::size_t record) const override {
    return start_ + static_cast<int64_t>(record);
  }
  std::optional<std::size_t> FindFrameNumber(int64_t frameNumber) const override {
    // With a start of 10 and a length of 5, the numbers 10 to 14 give records 0 to 4, and 9 and 15
    // give none.
    if (frameNumber < start_ || frameNumber - start_ >= static_cast<int64_t>(length_)) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(frameNumber - start_);
  }
  std::optional<double> Rate() const override {
    return rate_ > 0 ? std::optional<double>(rate_) : std::nullopt;
  }
  std::string Codec() const override { return codec_; }

  LoadedFrame Load(std::size_t record, const DecodeChoice& choice) override {
    LoadedFrame frame;
    frame.record = record;
    frame.flipVertical = choice.flipVertical;
    const auto* dib = static_cast<const uint8_t*>(
        AVIStreamGetFrame(decoder_.get(), start_ + static_cast<int64_t>(record)));
    if (dib == nullptr) {
      frame.failure = AviFrameFailure(decoder_.get()).reason;
      return frame;
    }
    BITMAPINFOHEADER info;
    std::memcpy(&info, dib, sizeof info);
    if (!AllocateBitmap(frame, info.biWidth, info.biHeight, kMaxFrameBytes)) return frame;
    // Skips the header by the size it states itself, so a header longer than BITMAPINFOHEADER is
    // passed over whole.
    const uint8_t* rows = dib + info.biSize;
    // The delivered rows are bottom-up: upright as they stand with the flip.
    for (int32_t r = 0; r < frame.height; ++r) {
      // With the flip off and a height of 4, rows 0, 1, 2, 3 are taken from 3, 2, 1, 0. Both sides
      // use one stride, so the delivered rows have to be laid out as 24-bit rows of this width.
      const int32_t from = choice.flipVertical ? r : frame.height - 1 - r;
      std::memcpy(frame.bgr.data() + static_cast<std::size_t>(r) * frame.stride,
                  rows + static_cast<std::size_t>(from) * frame.stride, frame.stride);
    }
    return frame;
  }

 private:
  // The order of these three matters: members are destroyed in reverse, so the decoder goes before
  // its stream, and the stream before its file.
  AviFileHandle file_;
  AviStreamHandle stream_;
  AviFrameDecoderHandle decoder_;
  int64_t start_ = 0;
  std::size_t length_ = 0;
  double rate_ = 0;
  std::string codec_;
};

}  // namespace

// `failure` must not be null, since it is written without a test. When Start fails, the partly
// opened capture is destroyed on return, and the reason remains in `failure`.
std::unique_ptr<Capture> Capture::Open(const std::string& path, std::string* failure) {
  const FileKind kind = FileKindOfPath(path);
  if (kind == kFileKindFrm) {
    auto capture = std::make_unique<FrmCapture>(path);
    if (!capture->Start(failure)) return nullptr;
    return capture;
  }
  if (kind == kFileKindAvi) {
    auto capture = std::make_unique<AviCapture>(path);
    if (!capture->Start(failure)) return nullptr;
    return capture;
  }
  *failure = "not an FRM or AVI file name";
  return nullptr;
}
