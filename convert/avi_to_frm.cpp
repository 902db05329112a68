#include "convert/avi_to_frm.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "convert/avi_handles.h"
#include "convert/frm_fields_chunk.h"
#include "convert/native_pixels.h"
#include "convert/picture_bands.h"
#include "convert/run_outcome.h"
#include "convert/same_file.h"
#include "convert/video_stream_choice.h"
#include "convert/whole_records.h"
#include "convert/worker_pool.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "frame/picture_type.h"
#include "platform/avi/avi_file_services.h"
#include "platform/file/file.h"

namespace {

// A frame as the AVI services deliver it, valid until their next call, and
// the record it becomes.
struct DeliveredFrame {
  ConstBitmap24View picture;  // of a native frame: its size alone
  const AviNativeFrame* native = nullptr;
  // FRM row 0 is the image's top line with the flip, its bottom line
  // without; a top-down bitmap holds its top line first in memory.
  bool lastRowFirst = false;
  FrmRecordSizing sizing;
  // Why the frame cannot become a record; empty when it can.
  std::string unsupported;
};

DeliveredFrame DescribeFrame(const void* dib, PictureType type, bool flipVertical) {
  BITMAPINFOHEADER bitmap;
  std::memcpy(&bitmap, dib, sizeof bitmap);
  const bool topDown = bitmap.biHeight < 0;
  const auto height = static_cast<int32_t>(
      std::min<int64_t>(std::abs(int64_t{bitmap.biHeight}), int64_t{INT32_MAX}));
  DeliveredFrame frame;
  frame.picture = {static_cast<const uint8_t*>(dib) + sizeof(BITMAPINFOHEADER), bitmap.biWidth,
                   height, Bitmap24Stride(bitmap.biWidth)};
  frame.lastRowFirst = flipVertical != topDown;
  frame.sizing = *SizeFrmRecord(type, bitmap.biWidth, height);
  if (bitmap.biBitCount != 24 || bitmap.biClrUsed != 0) {
    frame.unsupported = "frames of " + std::to_string(bitmap.biBitCount) + " bits per pixel" +
                        (bitmap.biClrUsed != 0 ? " with a colour table" : "") +
                        ": 24 without a colour table needed";
  } else if (bitmap.biWidth < 0 || bitmap.biHeight == INT32_MIN) {
    frame.unsupported = "a frame of " + std::to_string(bitmap.biWidth) + " x " +
                        std::to_string(bitmap.biHeight) + " pixels";
  } else if (frame.sizing.dataSize > UINT32_MAX) {
    frame.unsupported = "a record of " + std::to_string(frame.sizing.dataSize) +
                        " data bytes: its header holds at most " + std::to_string(UINT32_MAX);
  }
  return frame;
}

// A frame as its stream's own samples, whose rows hold the top line first.
DeliveredFrame DescribeNativeFrame(const AviNativeFrame& native, PictureType type,
                                   bool flipVertical) {
  DeliveredFrame frame;
  frame.picture = {nullptr, native.width, native.height, 0};
  frame.native = &native;
  frame.lastRowFirst = !flipVertical;
  frame.sizing = *SizeFrmRecord(type, native.width, native.height);
  if (frame.sizing.dataSize > UINT32_MAX) {
    frame.unsupported = "a record of " + std::to_string(frame.sizing.dataSize) +
                        " data bytes: its header holds at most " + std::to_string(UINT32_MAX);
  }
  return frame;
}

// The warning for a frame the decoder delivered that is not wholly its own.
std::optional<RunWarningKind> FrameWarning(PGETFRAME decoder) {
  switch (AviLastFrameContent(decoder)) {
    case AviFrameContent::kEarlierPicture:
      return RunWarningKind::kDamagedChunk;
    case AviFrameContent::kCompletedWithBlack:
      return RunWarningKind::kShortChunk;
    case AviFrameContent::kOwn:
      break;
  }
  return std::nullopt;
}

// For a supported frame, whose dataSize fits the header.
FrmHeaderBytes RecordHeader(const DeliveredFrame& frame, int64_t position) {
  // The position is in range: see FrameNumberProblem.
  return SerializeFrmHeader(*FrmHeaderOf(frame.sizing, static_cast<int32_t>(position)));
}

// One record on its way to the file: header, picture rows and fill in one
// buffer, handed to the system in one write and then, when the job syncs
// every record, flushed.
struct OutgoingRecord {
  std::vector<uint8_t> bytes;
  std::size_t size = 0;
  uint64_t offset = 0;  // where the record starts in the file
  // What the write reports, by where in the record it failed; none when it
  // went through.
  std::optional<RunMessage> failure;
  int error = 0;  // the failure's errno, when known
  PoolJob write;
};

// The run's frames go in stream order through three hands at once: the
// caller fetches frame N+1 and has it encoded in row bands on a pool while
// a writer thread writes and flushes record N. Record N+1 is handed to the
// writer as soon as it is encoded, to follow record N at once; a record
// whose write or flush failed leaves those behind it unwritten. Only the
// caller reports, and it reports record N before anything of frame N+1.
class AviToFrmRun {
 public:
  AviToFrmRun(const AviToFrmJob& job, RunObserver& observer, RunResult& result)
      : job_(job), observer_(observer), result_(result) {}

  RunOutcome Run();

 private:
  // The AVI file, its video stream and a frame decoder for it.
  RunOutcome OpenSource();
  // Creates the destination, or opens an existing one without cutting it
  // (unless the job refuses existing files); a pipe, socket or device other
  // than the null one is refused.
  // Keeps the stream positions of the job's range; refused when the range
  // lies outside the stream.
  RunOutcome NarrowToRange();
  RunOutcome OpenDestination();
  RunOutcome WriteFrmRecords();
  // The records from the fields the source carries and its frames.
  RunOutcome RestoreFrmRecords(FrmFieldsReader& fields);
  // One record of `entry`: its header, its picture from the frame, then
  // its bytes from the fields.
  RunOutcome RestoreRecord(const FrmFieldsEntry& entry, FrmFieldsReader& fields,
                           std::vector<uint8_t>& bytes);
  RunFailure SourceFailure(RunMessage what, std::string cause) const {
    return RunFailure(what, job_.source, std::move(cause));
  }
  // A failure of the AVI services on the source, with their reason or
  // `otherwise`.
  RunFailure AviFailureOf(RunMessage what, const AviFailure& failure,
                          const char* otherwise) const {
    return SourceFailure(what, failure.reason.empty() ? otherwise : failure.reason);
  }
  RunFailure DestinationFailure(RunMessage what, int error) const {
    return RunFailure(what, job_.destination,
                      error != 0 ? SystemErrorText(error) : "the system refused the write", error);
  }
  void EncodeRecord(const DeliveredFrame& frame, int64_t position, OutgoingRecord& record);
  // Hands the record to the writer, behind those handed before.
  void StartWrite(OutgoingRecord& record);
  void WriteRecord(OutgoingRecord& record);
  // Waits for the records handed to the writer, oldest first, until `keep`
  // are left: the first failure stops the run, a failing flush leaves it as
  // a file exception.
  RunOutcome Retire(std::size_t keep = 0);

  const AviToFrmJob& job_;
  RunObserver& observer_;
  RunResult& result_;
  // Released in the reverse order: the threads first, the AVI file last.
  AviFileHandle file_;
  AviStreamHandle stream_;
  AviFrameDecoderHandle decoder_;
  int64_t start_ = 0;
  int64_t end_ = 0;
  bool native_ = false;  // records take the stream's own samples
  int64_t recordsPlanned_ = 0;  // the positions of start_ ... end_ that get a record
  // The first frame's chunk, when it was short, and whether every frame's
  // so far was short by the same size.
  std::optional<RunResult::ChunkSizes> shortChunks_;
  bool everyChunkShort_ = true;
  CFile destination_;
  WholeRecords records_{destination_};
  OutgoingRecord outgoing_[2];
  // Handed to the writer and not yet retired, oldest first.
  OutgoingRecord* writing_[2] = {};
  std::size_t writingCount_ = 0;
  uint64_t handedEnd_ = 0;      // where the file ends once they are written
  bool writerStopped_ = false;  // the writer's own: a write or flush failed
  bool stopped_ = false;        // the observer asked the run to stop
  WorkerPool encoders_{job_.workers > 0 ? job_.workers : RunWorkerCount()};
  WorkerPool writer_{1};
};

RunOutcome AviToFrmRun::Run() {
  if (!job_.pictureType) {
    return StopRun(
        RunFailure(RunMessage::kPictureType, job_.destination,
                   "no picture type to write (UYVY YUY2 RAW-8 RAW-10 RAW-12 VYUY YVYU)"));
  }
  if (IsSameFile(job_.destination, job_.source)) {
    return StopRun(RunFailure(RunMessage::kBadDestination, job_.destination,
                              TableCause{RunText::kCauseDestinationIsSource, {}}));
  }
  // Stopped while the source was scanned: as a stop before the first
  // record, with the destination not touched.
  if (RunOutcome opened = OpenSource(); !opened.finished) return stopped_ ? RunOutcome{} : opened;
  if (RunOutcome opened = OpenDestination(); !opened.finished) return opened;
  observer_.ShowPhase(RunPhase::kConvertingAviToFrm);
  observer_.ShowTotal(end_);
  FrmFieldsReader fields(file_.get());
  if (job_.restoreFields && !job_.range && fields.Present()) {
    result_.restored = true;
    if (RunOutcome written = RestoreFrmRecords(fields); !written.finished) return written;
  } else if (RunOutcome written = WriteFrmRecords(); !written.finished) {
    return written;
  }
  // Stopped before the first record: the destination stays as it was, or
  // goes if the run created it.
  if (stopped_ && records_.Count() == 0) return {};
  result_.outputs.push_back({job_.destination, records_.Count()});
  if (!stopped_ && everyChunkShort_) result_.chunksShortOfFormat = shortChunks_;

  // As a flush after a record: a failure leaves the run to its caller.
  if (!job_.syncEveryRecord) destination_.Flush();
  records_.Complete();
  outgoing_[0].bytes = {};
  outgoing_[1].bytes = {};
  destination_.Close();
  if (AVIStreamGetFrameClose(decoder_.release()) != AVIERR_OK) {
    return StopRun(AviFailureOf(RunMessage::kFrameDecoderClose, AviFileFailure(file_.get()),
                                "the AVI services refused it"));
  }
  return {};
}

RunOutcome AviToFrmRun::OpenSource() {
  PAVIFILE rawFile = nullptr;
  AviFailure failure;
  if (AVIFileOpenA(&rawFile, job_.source.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr,
                   &failure, [this] { return observer_.StopRequested(); }) != AVIERR_OK) {
    // A stop asked for while the file's chunks were scanned.
    if (observer_.StopRequested()) {
      result_.stopped = true;
      stopped_ = true;
      return StopRunQuietly();
    }
    return StopRun(AviFailureOf(RunMessage::kAviOpen, failure, "the AVI services refused it"));
  }
  file_.reset(rawFile);
  AVIFILEINFOA fileInfo{};
  if (AVIFileInfoA(file_.get(), &fileInfo, sizeof fileInfo) != AVIERR_OK) {
    return StopRun(AviFailureOf(RunMessage::kAviInfo, AviFileFailure(file_.get()),
                                "the AVI services refused it"));
  }
  if (fileInfo.dwStreams == 0) {
    return StopRun(SourceFailure(RunMessage::kNoVideoStream, "no video stream"));
  }
  VideoStreamChoice choice = ChooseVideoStream(file_.get(), fileInfo.dwStreams);
  if (choice.failure == RunMessage::kNoVideoStream) {
    return StopRun(SourceFailure(RunMessage::kNoVideoStream, "no video stream"));
  }
  if (choice.failure) {
    return StopRun(AviFailureOf(*choice.failure, choice.reason, "the AVI services refused it"));
  }
  stream_ = std::move(choice.stream);
  decoder_.reset(AVIStreamGetFrameOpen(stream_.get(), nullptr));
  if (!decoder_) {
    return StopRun(AviFailureOf(RunMessage::kFrameDecoderOpen, AviStreamFailure(stream_.get()),
                                "the frames cannot be read"));
  }
  result_.colourTableMissing = AviColourTableMissing(decoder_.get());
  if (job_.nativeSamples && !job_.mosaic) {
    const std::optional<AviNativeForm> form = AviNativeFormOf(decoder_.get());
    native_ = form && CopiesNativeSamples(*form, *job_.pictureType);
  }
  start_ = AVIStreamStart(stream_.get());
  end_ = start_ + AVIStreamLength(stream_.get());
  // Refused whole before the destination is touched, rather than cut short.
  if (std::optional<std::string> problem = FrameNumberProblem(start_, end_ - start_)) {
    return StopRun(SourceFailure(RunMessage::kUnsupported, *problem));
  }
  if (job_.range) {
    if (RunOutcome narrowed = NarrowToRange(); !narrowed.finished) return narrowed;
  }
  recordsPlanned_ = end_ - start_;
  if (job_.skipEmptyChunks) {
    for (int64_t position = start_; position < end_; ++position) {
      if (AviStreamPositionRepeats(stream_.get(), position)) --recordsPlanned_;
    }
  }
  return {};
}

RunOutcome AviToFrmRun::NarrowToRange() {
  const FrameRange& range = *job_.range;
  if (range.measure == FrameRange::Measure::kFrameNumber) {
    return StopRun(SourceFailure(RunMessage::kFrameRange, "an AVI stream has no frame numbers"));
  }
  const uint64_t frames = static_cast<uint64_t>(std::max<int64_t>(end_ - start_, 0));
  if (std::optional<std::string> problem = FrameRangeProblem(range, frames, 0)) {
    return StopRun(SourceFailure(RunMessage::kFrameRange, *problem));
  }
  end_ = range.last ? start_ + *range.last + 1 : end_;
  start_ += range.first;
  return {};
}

RunOutcome AviToFrmRun::OpenDestination() {
  const unsigned flags = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite;
  CFileException error;
  // Tried as a new file first, so the run knows whether it created it.
  bool opened = destination_.Open(job_.destination, flags | CFile::modeCreateNew, &error);
  const bool created = opened;
  if (!opened && error.m_lOsError == EEXIST && job_.existing == ExistingDestination::kReplace) {
    opened = destination_.Open(job_.destination, flags, &error);
  }
  if (!opened) {
    return StopRun(DestinationFailure(RunMessage::kFrmOpen, static_cast<int>(error.m_lOsError)));
  }
  records_.Opened(created);
  if (!destination_.IsRegularFile() && !destination_.IsNullDevice()) {
    return StopRun(DestinationFailure(RunMessage::kFrmOpen, ENXIO));
  }
  return {};
}

RunOutcome AviToFrmRun::WriteFrmRecords() {
  // The run of empty chunks before the position in hand.
  int64_t emptyFrom = 0;
  int64_t emptyChunks = 0;
  const auto endEmptyRun = [&] {
    if (emptyChunks > 0) result_.gaps.Note(emptyFrom, static_cast<uint64_t>(emptyChunks));
    emptyChunks = 0;
  };
  result_.gaps.kept = job_.skipEmptyChunks;
  int64_t handed = 0;  // records handed to the writer
  for (int64_t position = start_; position < end_; ++position) {
    if (observer_.StopRequested()) {
      stopped_ = true;
      result_.stopped = true;
      break;
    }
    if (AviStreamPositionRepeats(stream_.get(), position)) {
      if (emptyChunks++ == 0) emptyFrom = position;
      if (job_.skipEmptyChunks) continue;
    } else {
      endEmptyRun();
    }
    // The frame is fetched while the record before is written; it stays
    // valid until the next fetch, which follows its encoding.
    const void* dib = nullptr;
    const AviNativeFrame* native = nullptr;
    if (native_) {
      native = AVIStreamGetNativeFrame(decoder_.get(), position);
    } else {
      dib = AVIStreamGetFrame(decoder_.get(), position);
    }
    if (dib == nullptr && native == nullptr) {
      if (RunOutcome before = Retire(); !before.finished) return before;
      RunFailure failure = AviFailureOf(RunMessage::kGetFrame, AviFrameFailure(decoder_.get()),
                                        "the frames cannot be read");
      failure.position = position;
      return StopRun(std::move(failure));
    }
    const std::optional<AviShortChunk> shortChunk = AviLastShortChunk(decoder_.get());
    if (!shortChunk || (shortChunks_ && shortChunks_->held != shortChunk->held)) {
      everyChunkShort_ = false;
    } else if (!shortChunks_) {
      shortChunks_ = RunResult::ChunkSizes{shortChunk->held, shortChunk->needed};
    }
    if (const std::optional<RunWarningKind> kind = FrameWarning(decoder_.get())) {
      const RunWarning warning{*kind, position};
      result_.Note(warning);
      observer_.Warned(warning);
    }
    const DeliveredFrame frame =
        native != nullptr ? DescribeNativeFrame(*native, *job_.pictureType, job_.flipVertical)
                          : DescribeFrame(dib, *job_.pictureType, job_.flipVertical);
    const bool supported = frame.unsupported.empty();
    OutgoingRecord& record = outgoing_[handed % 2];
    if (supported) EncodeRecord(frame, position, record);
    if (handed++ == 0 && supported) {
      const uint64_t bytes = static_cast<uint64_t>(recordsPlanned_) * record.size;
      if (!observer_.ApproveSize(job_.destination, bytes)) return StopRunQuietly();
      // Both record buffers exist before the old contents go, so a failed
      // allocation leaves the destination as it was.
      if (recordsPlanned_ > 1) outgoing_[1].bytes.resize(record.size);
      // The first record is ready: the old contents go.
      records_.Start();
      destination_.Reserve(bytes);
    }
    // Checked before the header is written, so the file keeps whole records.
    if (supported) StartWrite(record);
    // The records before this one.
    if (RunOutcome before = Retire(supported ? 1 : 0); !before.finished) return before;

    observer_.ShowTypeName(frame.sizing.typeName);
    observer_.ShowFrameCounter(position);
    if (!supported) {
      RunFailure failure = SourceFailure(RunMessage::kUnsupported, frame.unsupported);
      failure.position = position;
      return StopRun(std::move(failure));
    }
  }
  endEmptyRun();
  return Retire();
}

RunOutcome AviToFrmRun::RestoreFrmRecords(FrmFieldsReader& fields) {
  // The bytes the records take, from the entries' heads alone, before the
  // old contents go.
  uint64_t size = 0;
  for (FrmFieldsReader heads(file_.get()); std::optional<FrmFieldsEntry> entry = heads.Next();) {
    if (entry->kind == FrmFieldsKind::kLeftOut) break;
    size += kFrmHeaderSize + entry->count +
            (entry->kind == FrmFieldsKind::kPicture
                 ? FrmFramedPictureBytes(ParseFrmHeader(entry->header)).value_or(0)
                 : 0);
  }
  if (!observer_.ApproveSize(job_.destination, size)) return StopRunQuietly();
  std::vector<uint8_t> bytes;
  bool first = true;
  while (std::optional<FrmFieldsEntry> entry = fields.Next()) {
    if (observer_.StopRequested()) {
      stopped_ = true;
      result_.stopped = true;
      return {};
    }
    if (entry->kind == FrmFieldsKind::kLeftOut) {
      result_.leftOutOfRestore = RunResult::LeftOutBytes{entry->position, entry->count};
      break;
    }
    if (first) {
      records_.Start();
      first = false;
    }
    if (RunOutcome restored = RestoreRecord(*entry, fields, bytes); !restored.finished) {
      return restored;
    }
  }
  if (!fields.Failure().empty()) {
    return StopRun(SourceFailure(RunMessage::kUnsupported, fields.Failure()));
  }
  return {};
}

RunOutcome AviToFrmRun::RestoreRecord(const FrmFieldsEntry& entry, FrmFieldsReader& fields,
                                      std::vector<uint8_t>& bytes) {
  const FrmFrameHeader header = ParseFrmHeader(entry.header);
  bytes.assign(entry.header.begin(), entry.header.end());
  if (entry.kind == FrmFieldsKind::kPicture) {
    const int64_t position = start_ + entry.position;
    const std::optional<uint64_t> picture = FrmFramedPictureBytes(header);
    const AviNativeFrame* native = AVIStreamGetNativeFrame(decoder_.get(), position);
    if (native == nullptr) {
      RunFailure failure = AviFailureOf(RunMessage::kGetFrame, AviFrameFailure(decoder_.get()),
                                        "the frames cannot be read");
      failure.position = position;
      return StopRun(std::move(failure));
    }
    const auto type = static_cast<PictureType>(header.pictureType);
    bytes.resize(kFrmHeaderSize + (picture ? *picture : 0));
    if (!picture || native->height != header.height ||
        !CopyNativeRows(type, *native, header.width, NativeSamples::kAsStored, false, 0,
                        static_cast<std::size_t>(header.height),
                        std::span(bytes).subspan(kFrmHeaderSize))) {
      RunFailure failure = SourceFailure(
          RunMessage::kUnsupported,
          "frame " + std::to_string(position) + " of " + std::to_string(native->width) + " x " +
              std::to_string(native->height) + " does not give the picture of its record, " +
              std::to_string(header.width) + " x " + std::to_string(header.height) + " " +
              std::string(PictureTypeName(header.pictureType).value_or("of no type")));
      failure.position = position;
      return StopRun(std::move(failure));
    }
    observer_.ShowFrameCounter(position);
  }
  constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  const uint64_t size = bytes.size() + entry.count;
  try {
    for (bool firstPiece = true; firstPiece || fields.Left() > 0; firstPiece = false) {
      const std::size_t from = firstPiece ? bytes.size() : 0;
      const std::size_t piece =
          static_cast<std::size_t>(std::min<uint64_t>(fields.Left(), kPieceBytes));
      if (!firstPiece) bytes.clear();
      bytes.resize(from + piece);
      if (!fields.Read(std::span(bytes).subspan(from))) {
        return StopRun(SourceFailure(RunMessage::kUnsupported, fields.Failure()));
      }
      for (std::size_t done = 0; done < bytes.size();) {
        const auto count =
            static_cast<uint32_t>(std::min<std::size_t>(bytes.size() - done, UINT32_MAX));
        destination_.Write(bytes.data() + done, count);
        done += count;
      }
    }
  } catch (const CFileException& exception) {
    return StopRun(DestinationFailure(RunMessage::kFrmDataWrite,
                                      static_cast<int>(exception.m_lOsError)));
  }
  records_.RecordWritten(size);
  return {};
}

void AviToFrmRun::EncodeRecord(const DeliveredFrame& frame, int64_t position,
                               OutgoingRecord& record) {
  const FrmRecordSizing& sizing = frame.sizing;
  record.size = kFrmHeaderSize + static_cast<std::size_t>(sizing.dataSize);
  if (record.bytes.size() < record.size) record.bytes.resize(record.size);
  const FrmHeaderBytes header = RecordHeader(frame, position);
  std::copy(header.begin(), header.end(), record.bytes.begin());
  const std::span<uint8_t> data =
      std::span(record.bytes).subspan(kFrmHeaderSize, static_cast<std::size_t>(sizing.dataSize));
  const std::size_t bands =
      BandCount(frame.picture.width, frame.picture.height, encoders_.Workers() + 1);
  // `data` holds the record's dataSize bytes: its rows and fill fit.
  const auto encodeBand = [&](std::size_t band) {
    const RowBand rows = BandRows(frame.picture.height, bands, band);
    if (frame.native != nullptr) {
      CopyNativeRows(*job_.pictureType, *frame.native, frame.native->width,
                     NativeSamples::kToDepth, frame.lastRowFirst, rows.first, rows.end, data);
    } else if (job_.mosaic && IsMosaicType(*job_.pictureType)) {
      EncodeBayerRows(*job_.pictureType, *job_.mosaic, frame.picture, frame.lastRowFirst,
                      rows.first, rows.end, data);
    } else {
      EncodeFrmRows(*job_.pictureType, frame.picture, frame.lastRowFirst, rows.first, rows.end,
                    data);
    }
  };
  // One band is the caller's alone: no worker is woken for it.
  if (bands == 1) {
    encodeBand(0);
  } else {
    PoolJob encode;
    encoders_.Submit(encode, bands, encodeBand);
    encoders_.Complete(encode);
  }
  WriteFrmFill(sizing, data);
}

void AviToFrmRun::StartWrite(OutgoingRecord& record) {
  record.offset = handedEnd_;
  handedEnd_ += record.size;
  record.failure.reset();
  writing_[writingCount_++] = &record;
  writer_.Submit(record.write, 1, [this, &record](std::size_t) { WriteRecord(record); });
}

void AviToFrmRun::WriteRecord(OutgoingRecord& record) {
  if (writerStopped_) return;
  try {
    for (std::size_t done = 0; done < record.size;) {
      const std::size_t piece = std::min<std::size_t>(record.size - done, UINT32_MAX);
      destination_.Write(record.bytes.data() + done, static_cast<uint32_t>(piece));
      done += piece;
    }
  } catch (const CFileException& exception) {
    writerStopped_ = true;
    record.error = static_cast<int>(exception.m_lOsError);
    uint64_t reached = record.offset;
    try {
      reached = destination_.GetPosition();
    } catch (const CFileException&) {
      // Where it stopped is unknown: counted as the header's failure.
    }
    record.failure = reached - record.offset < kFrmHeaderSize ? RunMessage::kFrmHeaderWrite
                                                              : RunMessage::kFrmDataWrite;
    return;
  }
  // Outside the writes' try: a failing flush leaves the run to its caller.
  if (job_.syncEveryRecord) {
    try {
      destination_.Flush();
    } catch (...) {
      writerStopped_ = true;
      throw;
    }
  }
  // Counted here, once written (and on disk where each is synced), so that
  // a run left by an exception keeps the record when it cuts the file back
  // to whole records.
  records_.RecordWritten(record.size);
}

RunOutcome AviToFrmRun::Retire(std::size_t keep) {
  while (writingCount_ > keep) {
    OutgoingRecord& record = *writing_[0];
    writing_[0] = writing_[1];
    --writingCount_;
    record.write.Wait();
    if (record.failure) return StopRun(DestinationFailure(*record.failure, record.error));
  }
  return {};
}

}  // namespace

RunResult ConvertAviToFrm(const AviToFrmJob& job, RunObserver& observer) {
  return FinishRun(observer,
                   [&](RunResult& result) { return AviToFrmRun(job, observer, result).Run(); });
}

std::optional<std::string> FrameNumberProblem(int64_t start, int64_t length) {
  if (length <= 0 || start + length - 1 <= INT32_MAX) return std::nullopt;
  return "stream positions " + std::to_string(start) + " to " + std::to_string(start + length - 1) +
         ": an FRM frame number holds positions up to " + std::to_string(INT32_MAX);
}
