#include "convert/frm_to_avi.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/avi_handles.h"
#include "convert/avi_output_format.h"
#include "convert/avi_output_names.h"
#include "convert/frames_in_place.h"
#include "convert/frm_fields_chunk.h"
#include "convert/frm_read_ahead.h"
#include "convert/frm_source_file.h"
#include "convert/frm_stream_to_avi.h"
#include "convert/frm_to_avi_output.h"
#include "convert/run_outcome.h"
#include "convert/same_file.h"
#include "convert/worker_pool.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_number_steps.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "frame/picture_type.h"
#include "platform/avi/codec_module_loader.h"
#include "platform/file/file.h"

namespace {

// What the FRM file holds and how its frames are split into output files.
struct FrmToAviPlan {
  // One output file: its frames and their size.
  struct Part {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t frames = 0;
    std::optional<LosslessForm> form;  // of a lossless run
    uint32_t emptyChunks = 0;          // besides the frames
  };
  FrmFrameHeader last;  // the last whole header: the type shown, and the size of one-size files
  uint32_t total = 0;   // records counted
  bool sizeChanges = false;  // the frames come in more than one size (or form)
  std::vector<Part> parts;   // the output files in order, numbered together
  std::vector<FrmNumberGap> gaps;  // in the numbers of the frames converted
};

// Bytes of an output file besides its frames and index entries, at most.
constexpr uint64_t kAviHeaderBytes = 1024;
// Before every frame in an AVI file: the chunk's code and size.
constexpr uint64_t kChunkHeaderBytes = 8;

// How one output file ended.
enum class PartEnd {
  kPlannedFrames,  // it holds its share of the frames
  kDataEnded,      // the FRM file had no further frame
  kWriteFailed,    // a frame could not be written; reported at once
  kSourceChanged,  // the FRM file is no longer what was counted
  kStopped,        // the caller asked the run to stop
};

// Why the header that sizes the frames gives none.
TableCause UnusableSize(const FrmRecordCount& count) {
  const FrmFrameHeader& header = *count.lastCompleteHeader;
  const std::string record = std::to_string(count.lastCompleteRecord);
  const std::string offset = std::to_string(count.lastCompleteOffset);
  if (header.width <= 0) {
    return {RunText::kCauseRecordWidth, {record, offset, std::to_string(header.width)}};
  }
  if (header.height <= 0) {
    return {RunText::kCauseRecordHeight, {record, offset, std::to_string(header.height)}};
  }
  return {RunText::kCauseRecordTooLarge,
          {record, offset, std::to_string(header.width) + "x" + std::to_string(header.height)}};
}

class FrmToAviRun {
 public:
  FrmToAviRun(const FrmToAviJob& job, RunObserver& observer, RunResult& result)
      : job_(job), observer_(observer), result_(result) {}

  RunOutcome Run();

 private:
  RunOutcome Plan();
  // Splits the frames into output files: each run of one size into its
  // own files, each of them split as a file of that size must be.
  RunOutcome PlanParts(const FrmRecordCount& count);
  // Each run of one form (lossless_form.h) into its own files.
  RunOutcome PlanLosslessParts(const FrmRecordCount& count);
  // The gaps the files get empty chunks for: none unless the job fills them.
  std::span<const FrmNumberGap> FilledGaps() const {
    return job_.fillGaps ? std::span<const FrmNumberGap>(plan_.gaps)
                         : std::span<const FrmNumberGap>();
  }
  // The form of a record the walk kept, as an index into forms_ from 1;
  // none when it gives no frame. Reads the samples where the form needs
  // them and leaves the file where it was.
  std::optional<uint32_t> FormOfRecord(const FrmWalkedRecord& record);
  // Sets the stream description and the format for frames of `part`.
  void DescribeFrames(const FrmToAviPlan::Part& part);
  // The FFV1 encoder of `part`, when it needs one, and the format that
  // carries its data.
  RunOutcome OpenEncoder(uint32_t index);
  RunOutcome CheckOutputs() const;
  // An OpenDML file takes any number of frames.
  uint64_t FileByteLimit() const {
    return job_.openDml ? std::numeric_limits<uint64_t>::max() : job_.fileByteLimit;
  }
  std::string OutputName(uint32_t index) const {
    return AviOutputName(job_.destination, static_cast<uint32_t>(plan_.parts.size()), index);
  }
  RunFailure SourceFailure(RunMessage what, std::string cause, int error = 0) const {
    return RunFailure(what, job_.source, std::move(cause), error);
  }
  RunFailure SourceFailure(RunMessage what, TableCause cause) const {
    return RunFailure(what, job_.source, std::move(cause));
  }
  // A failure of the AVI services on output file `index`.
  RunFailure OutputFailure(RunMessage what, uint32_t index, const AviFailure& failure) const {
    return RunFailure(
        what, OutputName(index),
        failure.systemError != 0 ? SystemErrorText(failure.systemError) : failure.reason,
        failure.systemError);
  }
  // Creates output file `index` once its first frame is in hand, and writes
  // up to the part's frames into it. The first file is created also when no
  // frame comes, unless the source changed.
  RunOutcome WriteAviPart(uint32_t index, const FrmToAviPlan::Part& part, FrmReadAhead& records,
                          PartEnd& end);
  // Takes the records up to the next picture, which the bitmap then holds;
  // otherwise how the file ends.
  std::optional<PartEnd> NextPicture(FrmReadAhead& records);
  // Writes the picture in hand and those that follow, up to `frames`, into
  // output file `index`, each followed by the empty chunks of its gap when
  // the job fills them; `sample` counts the chunks written.
  PartEnd WriteFrames(uint32_t index, PAVISTREAM stream, uint32_t frames, FrmReadAhead& records,
                      uint32_t& sample);
  // The gap after the picture taken last, if any.
  const FrmNumberGap* GapAfterPicture();
  // Notes `number`, the frame number of the picture taken last: a break
  // from the one before is counted.
  void NoteFrameNumber(int32_t number);

  const FrmToAviJob& job_;
  RunObserver& observer_;
  RunResult& result_;
  CFile frm_;
  FileStamp counted_;  // the FRM file as its records were counted
  FrmToAviPlan plan_;
  uint32_t framesWritten_ = 0;
  int64_t recordsTaken_ = 0;               // records the read-ahead gave, each position from 0
  uint32_t picturesTaken_ = 0;             // of them the pictures
  std::size_t nextGap_ = 0;                // the first gap of plan_.gaps not passed
  std::optional<int32_t> previousNumber_;  // of the picture taken before
  bool stopped_ = false;      // the observer asked to stop during the record walk
  bool framesInPlace_ = false;  // the pool's threads decode the frames into the files
  AVISTREAMINFOA description_{};
  std::vector<uint8_t> format_;                 // the stream format
  uint64_t frameBytes_ = 0;                     // of every frame, or of every FFV1 frame's planes
  std::vector<LosslessForm> forms_;             // those of the records, in the order first found
  std::vector<uint8_t> samples_;                // a record's picture, read for its form
  std::unique_ptr<CodecFrameEncoder> encoder_;  // of the part being written
  std::vector<uint8_t> packet_;                 // the frame it encoded last
  // A lossless run's: the FRM file's fields, kept for the files' chunks.
  std::unique_ptr<FrmFieldsRecorder> fields_;
};

RunOutcome FrmToAviRun::Plan() {
  // Records are counted to the end of the file: a device or pipe has none.
  CFileException error;
  if (!frm_.Open(job_.source, CFile::modeRead | CFile::shareExclusive | CFile::typeBinary,
                 &error)) {
    const int errorNumber = static_cast<int>(error.m_lOsError);
    return StopRun(SourceFailure(RunMessage::kFrmOpen, SystemErrorText(errorNumber), errorNumber));
  }
  if (!frm_.IsRegularFile()) {
    if (frm_.IsDirectory()) {
      return StopRun(SourceFailure(RunMessage::kFrmOpen, std::strerror(EISDIR)));
    }
    return StopRun(SourceFailure(RunMessage::kFrmOpen, TableCause{RunText::kCauseNotRegularFile, {}}));
  }
  if (job_.lossless == LosslessCoding::kFfv1 && job_.toStandardOutput) {
    return StopRun(RunFailure(RunMessage::kAviOpen, job_.destination,
                              "FFV1 frames have their sizes only once encoded, and standard "
                              "output needs every size before the frames"));
  }
  counted_ = frm_.GetStamp();
  CFileRecordSource source(frm_);
  FrmPictureSelection selection(job_.range);
  std::function<std::optional<uint32_t>(const FrmWalkedRecord&)> formOf;
  if (job_.lossless)
    formOf = [this](const FrmWalkedRecord& record) { return FormOfRecord(record); };
  const FrmRecordCount count = CountFrmRecords(
      source, job_.pictureType, [this] { return observer_.StopRequested(); }, &selection, formOf);
  if (count.stopped) {
    stopped_ = true;
    return {};
  }
  frm_.Seek(0, CFile::begin);
  observer_.ShowPhase(RunPhase::kAnalysingFrm);
  if (count.firstLeftOut) {
    WarnOfLeftOutRecords(*count.firstLeftOut, count.leftOut, result_, observer_);
  }

  if (!count.lastCompleteHeader) {
    return StopRun(SourceFailure(RunMessage::kFrmFormat,
                                 TableCause{RunText::kCauseNoRecordHeader,
                                            {std::to_string(frm_.GetLength())}}));
  }
  plan_.last = *count.lastCompleteHeader;
  if (job_.range) {
    if (std::optional<std::string> problem =
            FrameRangeProblem(*job_.range, count.pictures, count.selected)) {
      return StopRun(SourceFailure(RunMessage::kFrameRange, *problem));
    }
  }
  // A stream announces its exact frame count in its headers. Records left
  // out are no frames; a range counts its pictures alone.
  plan_.total = job_.toStandardOutput || job_.range ? count.selected
                                                    : count.records - count.leftOut;
  plan_.gaps = count.gaps;
  if (RunOutcome parts = PlanParts(count); !parts.finished) return parts;
  if (job_.toStandardOutput && plan_.parts.size() > 1) {
    return StopRun(RunFailure(RunMessage::kAviOpen, job_.destination,
                              std::to_string(plan_.total) + " frames need " +
                                  std::to_string(plan_.parts.size()) +
                                  " AVI files, and standard output takes one"));
  }
  if (static_cast<int32_t>(job_.frameRate.rate) <= 0) {
    return StopRun(RunFailure(RunMessage::kFrameRate));
  }
  return CheckOutputs();
}

std::optional<uint32_t> FrmToAviRun::FormOfRecord(const FrmWalkedRecord& record) {
  const FrmFrameHeader& header = record.header;
  const int32_t code =
      job_.pictureType ? static_cast<int32_t>(*job_.pictureType) : header.pictureType;
  if (!HasLosslessForm(code, header.width, header.height)) return std::nullopt;
  const auto type = static_cast<PictureType>(code);
  bool above = false;
  if (LosslessFormReadsSamples(type)) {
    const uint64_t picture = FrmRowBytes(type, header.width) * static_cast<uint64_t>(header.height);
    const uint64_t bytes = std::min(picture, record.dataHeld);
    const uint64_t back = frm_.GetPosition();
    frm_.Seek(static_cast<int64_t>(record.offset + kFrmHeaderSize), CFile::begin);
    // In pieces: a header may claim more than the file holds.
    constexpr uint64_t kPiece = uint64_t{1} << 22;
    samples_.resize(static_cast<std::size_t>(std::min(bytes, kPiece)));
    for (uint64_t done = 0; done < bytes && !above;) {
      const auto count = static_cast<uint32_t>(std::min(bytes - done, kPiece));
      const uint32_t got = frm_.Read(samples_.data(), count);
      above = HasBitsAboveDepth(type, {samples_.data(), got});
      done += count;
      if (got < count) break;
    }
    frm_.Seek(static_cast<int64_t>(back), CFile::begin);
  }
  const LosslessForm form =
      *LosslessFormOf(code, header.width, header.height, *job_.lossless, above);
  const auto known =
      static_cast<std::size_t>(std::find(forms_.begin(), forms_.end(), form) - forms_.begin());
  if (known == forms_.size()) forms_.push_back(form);
  return static_cast<uint32_t>(known + 1);
}

RunOutcome FrmToAviRun::PlanParts(const FrmRecordCount& count) {
  if (job_.lossless && !count.sizeRuns.empty()) return PlanLosslessParts(count);
  plan_.sizeChanges = count.sizeRuns.size() > 1;
  const auto addParts = [&](int32_t width, int32_t height, uint32_t first, uint32_t frames) {
    const std::optional<AviSplitPlan> split =
        PlanAviSplit(width, height, frames, FileByteLimit());
    if (!split) return false;
    const uint64_t frameBytes = Bitmap24Stride(width) * static_cast<uint64_t>(height);
    for (const AviPart& part :
         PlanAviParts(*split, frameBytes, first, frames, FilledGaps(), FileByteLimit())) {
      plan_.parts.push_back({width, height, part.frames, std::nullopt, part.emptyChunks});
    }
    return true;
  };
  if (!plan_.sizeChanges) {
    // A range of frames of one size in a capture of several takes its own.
    const bool rangeSized = job_.range && !count.sizeRuns.empty();
    const int32_t width = rangeSized ? count.sizeRuns[0].width : plan_.last.width;
    const int32_t height = rangeSized ? count.sizeRuns[0].height : plan_.last.height;
    if (!addParts(width, height, 0, plan_.total)) {
      return StopRun(SourceFailure(RunMessage::kFrmFormat, UnusableSize(count)));
    }
    return {};
  }
  if (job_.toStandardOutput) {
    const FrmSizeRun& first = count.sizeRuns[0];
    const FrmSizeRun& second = count.sizeRuns[1];
    return StopRun(RunFailure(
        RunMessage::kAviOpen, job_.destination,
        "the picture size changes from " + std::to_string(first.width) + "x" +
            std::to_string(first.height) + " to " + std::to_string(second.width) + "x" +
            std::to_string(second.height) +
            ": each size needs an AVI file of its own, and standard output takes one"));
  }
  uint32_t first = 0;
  for (const FrmSizeRun& run : count.sizeRuns) {
    if (!addParts(run.width, run.height, first, run.frames)) {
      return StopRun(SourceFailure(
          RunMessage::kFrmFormat,
          TableCause{RunText::kCauseFrameTooLarge,
                     {std::to_string(run.width) + "x" + std::to_string(run.height)}}));
    }
    first += run.frames;
  }
  return {};
}

RunOutcome FrmToAviRun::PlanLosslessParts(const FrmRecordCount& count) {
  plan_.sizeChanges = count.sizeRuns.size() > 1;
  const auto formOf = [this](const FrmSizeRun& run) { return forms_[run.form - 1]; };
  const auto described = [&](const FrmSizeRun& run) {
    const LosslessForm form = formOf(run);
    return LosslessFormName(form) + " " + std::to_string(form.width) + "x" +
           std::to_string(form.height);
  };
  if (job_.toStandardOutput && plan_.sizeChanges) {
    return StopRun(
        RunFailure(RunMessage::kAviOpen, job_.destination,
                   "the frames change from " + described(count.sizeRuns[0]) + " to " +
                       described(count.sizeRuns[1]) +
                       ": each form needs an AVI file of its own, and standard output takes one"));
  }
  uint32_t first = 0;
  for (const FrmSizeRun& run : count.sizeRuns) {
    const LosslessForm form = formOf(run);
    const uint64_t frameBytes = LosslessFrameBytes(form);
    const std::optional<AviSplitPlan> split =
        PlanAviSplitOfFrames(frameBytes, run.frames, FileByteLimit());
    if (!split) {
      return StopRun(
          SourceFailure(RunMessage::kFrmFormat,
                        TableCause{RunText::kCauseFormTooLarge, {described(run)}}));
    }
    for (const AviPart& part :
         PlanAviParts(*split, frameBytes, first, run.frames, FilledGaps(), FileByteLimit())) {
      plan_.parts.push_back({form.width, form.height, part.frames, form, part.emptyChunks});
    }
    first += run.frames;
  }
  return {};
}

void FrmToAviRun::DescribeFrames(const FrmToAviPlan::Part& part) {
  if (part.form) {
    description_ =
        AviOutputStream(job_.frameRate.rate, LosslessStreamWidth(*part.form), part.height);
    description_.fccHandler = LosslessStreamHandler(*part.form);
    frameBytes_ = LosslessFrameBytes(*part.form);
    format_ = LosslessStreamFormat(*part.form);
  } else {
    description_ = AviOutputStream(job_.frameRate.rate, part.width, part.height);
    frameBytes_ = Bitmap24Stride(part.width) * static_cast<uint64_t>(part.height);
    const BITMAPINFOHEADER format =
        AviOutputFormat(part.width, part.height, static_cast<uint32_t>(frameBytes_));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&format);
    format_.assign(bytes, bytes + sizeof format);
  }
  description_.dwScale = job_.frameRate.scale;
}

RunOutcome FrmToAviRun::OpenEncoder(uint32_t index) {
  const FrmToAviPlan::Part& part = plan_.parts[index];
  encoder_.reset();
  if (!part.form || !IsFfv1(*part.form)) return {};
  const unsigned threads = job_.workers > 0 ? job_.workers : RunWorkerCount();
  CodecEncoder opened = OpenFfv1Encoder(Ffv1FormatOf(*part.form, threads));
  if (!opened.encoder) {
    return StopRun(RunFailure(RunMessage::kAviStreamFormat, OutputName(index), opened.failure));
  }
  encoder_ = std::move(opened.encoder);
  format_ = LosslessStreamFormat(*part.form, encoder_->Extradata());
  return {};
}

RunOutcome FrmToAviRun::CheckOutputs() const {
  const auto fileCount = static_cast<uint32_t>(plan_.parts.size());
  for (uint32_t index = 0; index < fileCount; ++index) {
    if (IsSameFile(OutputName(index), job_.source)) {
      return StopRun(RunFailure(RunMessage::kBadDestination, job_.destination,
                                TableCause{RunText::kCauseDestinationIsSource, {}}));
    }
  }
  for (uint32_t index = 0; index < fileCount; ++index) {
    if (!observer_.ApproveOutput(OutputName(index))) return StopRunQuietly();
  }
  // Each frame a chunk and an index entry; each file its headers.
  uint64_t bytes = uint64_t{fileCount} * kAviHeaderBytes;
  for (const FrmToAviPlan::Part& part : plan_.parts) {
    const uint64_t imageSize =
        part.form ? LosslessFrameBytes(*part.form)
                  : Bitmap24Stride(part.width) * static_cast<uint64_t>(part.height);
    bytes += uint64_t{part.frames} * (8 + imageSize + imageSize % 2 + 16) +
             uint64_t{part.emptyChunks} * (8 + 16);
  }
  if (!observer_.ApproveSize(OutputName(0), bytes)) return StopRunQuietly();
  return {};
}

RunOutcome FrmToAviRun::Run() {
  if (RunOutcome planned = Plan(); !planned.finished) return planned;
  // Stopped during the record walk: nothing is written.
  if (stopped_) {
    result_.stopped = true;
    frm_.Close();
    return {};
  }

  result_.gaps.kept = job_.fillGaps;
  std::size_t largestFrame = 0;
  for (const FrmToAviPlan::Part& part : plan_.parts) {
    largestFrame = std::max(largestFrame,
                            Bitmap24Stride(part.width) * static_cast<std::size_t>(part.height));
  }
  // Lossless forms are written whole.
  framesInPlace_ = !job_.toStandardOutput && !job_.lossless &&
                   FramesInPlacePay(job_.destination, largestFrame);
  if (job_.lossless) {
    std::string why;
    fields_ = FrmFieldsRecorder::Open(job_.source, job_.pictureType, job_.range, true, why);
    if (!fields_) return StopRun(SourceFailure(RunMessage::kFrmOpen, std::move(why)));
  }
  {
    WorkerPool pool(job_.workers > 0 ? job_.workers : RunWorkerCount());
    FrmReadAhead records(frm_, plan_.parts.front().width, plan_.parts.front().height,
                         job_.pictureType, job_.mosaic, job_.flipVertical, job_.range, pool,
                         plan_.sizeChanges, job_.lossless,
                         framesInPlace_ ? FrmDecodeTime::kAtTake : FrmDecodeTime::kAhead);
    observer_.ShowPhase(RunPhase::kConvertingFrmToAvi);
    observer_.ShowTotal(plan_.total);
    if (const auto name = PictureTypeName(plan_.last.pictureType)) observer_.ShowTypeName(*name);

    uint32_t skip = 0;  // frames of a part that failed, skipped to keep the sizes in step
    for (uint32_t index = 0; index < plan_.parts.size(); ++index) {
      const FrmToAviPlan::Part& part = plan_.parts[index];
      for (; skip > 0; --skip) {
        if (NextPicture(records)) break;
      }
      // Records without data shift frames forward: a later file may find none.
      if (index > 0 && !records.PictureFollows()) break;
      DescribeFrames(part);
      PartEnd end = PartEnd::kPlannedFrames;
      const uint32_t framesBefore = framesWritten_;
      if (RunOutcome written = WriteAviPart(index, part, records, end); !written.finished) {
        return written;
      }
      // The failed frame was taken; the rest of the part's frames go with it.
      if (plan_.sizeChanges && end == PartEnd::kWriteFailed) {
        skip = part.frames - (framesWritten_ - framesBefore) - 1;
      }
      if (end == PartEnd::kStopped) result_.stopped = true;
      if (end == PartEnd::kSourceChanged) {
        return StopRun(SourceFailure(RunMessage::kFrmFormat,
                                     TableCause{RunText::kCauseSourceChanged, {}}));
      }
      if (end == PartEnd::kDataEnded || end == PartEnd::kStopped) break;
    }
  }
  frm_.Close();
  return {};
}

RunOutcome FrmToAviRun::WriteAviPart(uint32_t index, const FrmToAviPlan::Part& part,
                                     FrmReadAhead& records, PartEnd& end) {
  const uint32_t frames = part.frames;
  // An existing file is cut only once a frame is ready for it; without one
  // only a run that completes creates its (first) file.
  const std::optional<PartEnd> before = frames > 0 ? NextPicture(records) : PartEnd::kPlannedFrames;
  if (before == PartEnd::kSourceChanged || before == PartEnd::kStopped || (before && index > 0)) {
    end = *before;
    return {};
  }
  if (RunOutcome opened = OpenEncoder(index); !opened.finished) return opened;
  // The room of the file's frames, reserved through a descriptor of the
  // run's own and held until the AVI services have released the file.
  CFile room;
  bool created = false;
  AviFailure failure;
  const AviFileHandle file(OpenAviOutput(job_, OutputName(index), false, created, failure));
  if (!file) return StopRun(OutputFailure(RunMessage::kAviOpen, index, failure));
  // Behind the file's handle, so it goes while the file is still locked.
  CreatedOutput output(OutputName(index), created, framesWritten_);
  if (!job_.toStandardOutput && room.Open(OutputName(index), CFile::modeWrite)) {
    room.Reserve(uint64_t{frames} * (kChunkHeaderBytes + frameBytes_) +
                 uint64_t{part.emptyChunks} * kChunkHeaderBytes);
  }
  description_.dwLength = frames + part.emptyChunks;
  if (job_.openDml && AviFileUseOpenDml(file.get(), job_.riffPartBytes) != AVIERR_OK) {
    return StopRun(OutputFailure(RunMessage::kAviOpen, index, AviFileFailure(file.get())));
  }
  PAVISTREAM rawStream = nullptr;
  if (AVIFileCreateStreamA(file.get(), &rawStream, &description_) != AVIERR_OK) {
    return StopRun(OutputFailure(RunMessage::kAviStreamCreate, index, AviFileFailure(file.get())));
  }
  const AviStreamHandle stream(rawStream);
  if (fields_ && job_.toStandardOutput && !fields_->AnnounceAll(file.get())) {
    return StopRun(
        OutputFailure(RunMessage::kAviStreamWrite, index, AviFailure{fields_->Failure(), 0}));
  }
  if ((job_.toStandardOutput &&
       AviStreamAnnounceEmptyFrames(stream.get(), part.emptyChunks) != AVIERR_OK) ||
      AVIStreamSetFormat(stream.get(), 0, format_.data(), static_cast<int32_t>(format_.size())) !=
          AVIERR_OK) {
    return StopRun(
        OutputFailure(RunMessage::kAviStreamFormat, index, AviStreamFailure(stream.get())));
  }
  const uint32_t framesBefore = framesWritten_;
  uint32_t chunks = 0;
  end = before ? *before : WriteFrames(index, stream.get(), frames, records, chunks);
  // The fields of the records so far go behind this file's frames; those
  // past the last frame into the last file.
  const bool last = index + 1 == plan_.parts.size() || end != PartEnd::kPlannedFrames;
  if (fields_ && framesWritten_ > framesBefore) {
    if (!fields_->Attach(file.get(), last)) {
      return StopRun(
          OutputFailure(RunMessage::kAviStreamWrite, index, AviFailure{fields_->Failure(), 0}));
    }
    // Fields that did not reach the file would leave a restore short of
    // exact: the frames stay, and the run says so.
    if (AviFileFinish(file.get()) != AVIERR_OK) {
      ReportAndGoOn(OutputFailure(RunMessage::kAviStreamWrite, index, AviFileFailure(file.get())),
                    result_, observer_);
    }
  }
  // A first frame that the last file failed to take ends the run: a file it
  // created goes.
  if (end == PartEnd::kWriteFailed && framesWritten_ == framesBefore &&
      index + 1 == plan_.parts.size()) {
    return {};
  }
  output.Keep();
  result_.outputs.push_back({OutputName(index), chunks, chunks - (framesWritten_ - framesBefore)});
  return {};
}

std::optional<PartEnd> FrmToAviRun::NextPicture(FrmReadAhead& records) {
  for (;;) {
    observer_.ShowFrameCounter(framesWritten_);
    if (observer_.StopRequested()) return PartEnd::kStopped;
    const FrmRecordKind kind = records.Next();
    // Shortened or rewritten while read: the file written keeps the frames
    // before.
    if (frm_.GetStamp() != counted_) return PartEnd::kSourceChanged;
    if (kind == FrmRecordKind::kEnd) return PartEnd::kDataEnded;
    ++recordsTaken_;
    // A header without data is no frame; the next record follows at once.
    if (kind == FrmRecordKind::kPicture) break;
  }
  ++picturesTaken_;
  NoteFrameNumber(records.Taken().frameNumber);
  WarnOfIncompleteFrame(records.Taken(), recordsTaken_ - 1, result_, observer_);
  return std::nullopt;
}

void FrmToAviRun::NoteFrameNumber(int32_t number) {
  if (previousNumber_ &&
      FrmNumberStep::Between(*previousNumber_, number).kind == FrmNumberStep::Kind::kBreak) {
    RunWarningCount& breaks = result_.numberBreaks;
    if (breaks.count++ == 0) breaks.first = recordsTaken_ - 1;
    breaks.last = recordsTaken_ - 1;
  }
  previousNumber_ = number;
}

const FrmNumberGap* FrmToAviRun::GapAfterPicture() {
  const uint32_t picture = picturesTaken_ - 1;
  while (nextGap_ < plan_.gaps.size() && plan_.gaps[nextGap_].frame < picture) ++nextGap_;
  if (nextGap_ == plan_.gaps.size() || plan_.gaps[nextGap_].frame != picture) return nullptr;
  return &plan_.gaps[nextGap_++];
}

PartEnd FrmToAviRun::WriteFrames(uint32_t index, PAVISTREAM stream, uint32_t frames,
                                 FrmReadAhead& records, uint32_t& sample) {
  const auto written = [&](AviStatus status) {
    if (status == AVIERR_OK) {
      ++sample;
      return true;
    }
    RunFailure failure =
        OutputFailure(RunMessage::kAviStreamWrite, index, AviStreamFailure(stream));
    failure.position = sample;
    ReportAndGoOn(std::move(failure), result_, observer_);
    return false;
  };
  const auto write = [&](std::span<const uint8_t> chunk, uint32_t flags) {
    return written(AVIStreamWrite(stream, sample, 1, chunk.data(),
                                  static_cast<int32_t>(chunk.size()), flags, nullptr, nullptr));
  };
  FrameFiller filler(records);
  const auto writeInPlace = [&] {
    return written(AviStreamWriteInPlace(stream, sample,
                                         static_cast<uint32_t>(records.BitmapBytes()),
                                         AVIIF_KEYFRAME, [&filler](int descriptor, uint64_t offset) {
                                           return filler.Fill(descriptor, offset);
                                         }));
  };
  for (uint32_t frame = 0; frame < frames; ++frame) {
    if (frame > 0) {
      if (const std::optional<PartEnd> end = NextPicture(records)) return *end;
    }
    // A picture of another form than counted: the file was rewritten.
    const std::optional<LosslessForm>& form = plan_.parts[index].form;
    if (form && records.Taken().form != form) return PartEnd::kSourceChanged;
    std::span<const uint8_t> bitmap = records.Bitmap();
    if (encoder_) {
      std::string why;
      if (!encoder_->Encode(bitmap, packet_, why)) {
        RunFailure failure(RunMessage::kAviStreamWrite, OutputName(index), std::move(why));
        failure.position = sample;
        ReportAndGoOn(std::move(failure), result_, observer_);
        return PartEnd::kWriteFailed;
      }
      bitmap = packet_;
    }
    if (!(framesInPlace_ ? writeInPlace() : write(bitmap, AVIIF_KEYFRAME))) {
      return PartEnd::kWriteFailed;
    }
    if (fields_ && !fields_->FrameWritten(sample - 1)) {
      RunFailure failure(RunMessage::kAviStreamWrite, OutputName(index), fields_->Failure());
      failure.position = sample - 1;
      ReportAndGoOn(std::move(failure), result_, observer_);
      return PartEnd::kWriteFailed;
    }
    ++framesWritten_;
    const FrmNumberGap* gap = GapAfterPicture();
    if (gap == nullptr) continue;
    result_.gaps.Note(gap->firstMissing, gap->missing);
    if (!job_.fillGaps) continue;
    // Each missing frame an empty chunk, which shows the frame before.
    for (uint32_t k = 0; k < gap->missing; ++k) {
      if (!write({}, 0)) return PartEnd::kWriteFailed;
    }
  }
  return PartEnd::kPlannedFrames;
}

}  // namespace

RunResult ConvertFrmToAvi(const FrmToAviJob& job, RunObserver& observer) {
  if (IsStreamedFrmSource(job)) return ConvertFrmStreamToAvi(job, observer);
  return FinishRun(observer,
                   [&](RunResult& result) { return FrmToAviRun(job, observer, result).Run(); });
}
