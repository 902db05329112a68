#include "convert/frm_stream_to_avi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "convert/avi_handles.h"
#include "convert/avi_output_format.h"
#include "convert/avi_output_names.h"
#include "convert/avi_split_plan.h"
#include "convert/frm_read_ahead.h"
#include "convert/frm_stream_input.h"
#include "convert/frm_to_avi_output.h"
#include "convert/run_outcome.h"
#include "convert/same_file.h"
#include "convert/worker_pool.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_number_steps.h"
#include "frame/picture_type.h"
#include "platform/file/posix_io.h"

namespace {

// How often a wait for the input asks whether to stop.
constexpr std::chrono::milliseconds kStopLook(100);

// How one output file ended.
enum class PartEnd {
  kFull,           // it holds as many frames as one file may
  kSizeChanged,    // the picture in hand has another size
  kDataEnded,      // the input has no further frame
  kWriteFailed,    // a frame could not be written; reported at once
  kSourceChanged,  // the followed file became shorter
  kStopped,        // the caller asked the run to stop
};

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Stops the input when it goes, so that a read-ahead declared before it
// finds its reading thread free to end.
struct InputStopper {
  FrmStreamInput& input;
  ~InputStopper() { input.Stop(); }
};

class FrmStreamRun {
 public:
  FrmStreamRun(const FrmToAviJob& job, RunObserver& observer, RunResult& result)
      : job_(job), observer_(observer), result_(result) {}

  RunOutcome Run();

 private:
  RunFailure SourceFailure(RunMessage what, std::string cause, int error = 0) const {
    return RunFailure(what, job_.source, std::move(cause), error);
  }
  // Standard output and an OpenDML file are one file; AVI 1.0 files are
  // numbered, as their count is not known.
  bool OneFile() const { return job_.toStandardOutput || job_.openDml; }
  std::string OutputName(uint32_t index) const {
    return OneFile() ? job_.destination : AviOutputName(job_.destination, UINT32_MAX, index);
  }
  RunFailure OutputFailure(RunMessage what, uint32_t index, const AviFailure& failure) const {
    return RunFailure(
        what, OutputName(index),
        failure.systemError != 0 ? SystemErrorText(failure.systemError) : failure.reason,
        failure.systemError);
  }
  // Opens the source; the input, or why not.
  std::variant<std::unique_ptr<FrmStreamInput>, RunFailure> OpenInput() const;
  // Runs `wait` on a thread of its own, and stops `input` when the caller
  // asks to meanwhile; gives what `wait` gave.
  template <typename Wait>
  auto WaitOn(FrmStreamInput& input, Wait wait);
  // Takes the records up to the next picture, which the bitmap then holds;
  // otherwise how the input ends.
  std::optional<PartEnd> NextPicture(FrmReadAhead& records);
  // Writes the picture in hand and those that follow into output file
  // `index` while they keep its size, up to a file's worth.
  RunOutcome WritePart(uint32_t index, FrmReadAhead& records, PartEnd& end);
  // `sample` counts the chunks written, the empty ones too.
  PartEnd WriteFrames(uint32_t index, PAVISTREAM stream, uint32_t mostFrames, FrmReadAhead& records,
                      uint32_t& sample);
  // The frames missing before the picture taken, by the frame numbers of
  // it and the one before: noted in the result, and a break counted.
  uint32_t MissingBefore(int32_t number);

  const FrmToAviJob& job_;
  RunObserver& observer_;
  RunResult& result_;
  FrmStreamInput* input_ = nullptr;
  uint32_t framesWritten_ = 0;
  int64_t recordsTaken_ = 0;
  std::optional<int32_t> previousNumber_;
};

std::variant<std::unique_ptr<FrmStreamInput>, RunFailure> FrmStreamRun::OpenInput() const {
  if (job_.source == "-") {
    if (::isatty(STDIN_FILENO) == 1) {
      return SourceFailure(RunMessage::kFrmOpen, "standard input is a terminal");
    }
    return std::make_unique<FrmStreamInput>(STDIN_FILENO, false, job_.source, job_.follow);
  }
  const int descriptor = OpenWithoutWaiting(job_.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    return SourceFailure(RunMessage::kFrmOpen, SystemErrorText(error), error);
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(descriptor);
    return SourceFailure(RunMessage::kFrmOpen, std::strerror(error), error);
  }
  // A device followed would never end.
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    ::close(descriptor);
    return SourceFailure(RunMessage::kFrmOpen, "not a regular file");
  }
  return std::make_unique<FrmStreamInput>(descriptor, true, job_.source, job_.follow);
}

template <typename Wait>
auto FrmStreamRun::WaitOn(FrmStreamInput& input, Wait wait) {
  std::future<decltype(wait())> done = std::async(std::launch::async, wait);
  while (done.wait_for(kStopLook) != std::future_status::ready) {
    if (observer_.StopRequested()) input.Stop();
  }
  return done.get();
}

RunOutcome FrmStreamRun::Run() {
  if (job_.lossless) {
    return StopRun(RunFailure(RunMessage::kAviOpen, job_.destination,
                              "lossless forms are planned from the records counted first, which "
                              "a pipe, a FIFO or a followed file cannot give"));
  }
  if (static_cast<int32_t>(job_.frameRate.rate) <= 0) {
    return StopRun(RunFailure(RunMessage::kFrameRate));
  }
  auto opened = OpenInput();
  if (auto* failure = std::get_if<RunFailure>(&opened)) return StopRun(std::move(*failure));
  FrmStreamInput& input = *std::get<std::unique_ptr<FrmStreamInput>>(opened);
  input_ = &input;
  if (!job_.toStandardOutput && IsSameFile(OutputName(0), job_.source)) {
    return StopRun(
        RunFailure(RunMessage::kBadDestination, job_.destination, "the destination is the source"));
  }

  // The first header sizes the read-ahead's bitmaps.
  observer_.ShowPhase(RunPhase::kConvertingFrmToAvi);
  observer_.ShowTotal(-1);
  const std::vector<uint8_t> first = WaitOn(input, [&input] {
    const std::span<const uint8_t> bytes = input.Peek(kFrmHeaderSize);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  });
  if (input.Ended() == FrmStreamInput::End::kStopped) {
    result_.stopped = true;
    return {};
  }
  if (first.size() < kFrmHeaderSize) {
    return StopRun(SourceFailure(
        RunMessage::kFrmFormat,
        "no whole 40-byte record header (" + std::to_string(first.size()) + " bytes)"));
  }
  FrmHeaderBytes headerBytes{};
  std::copy(first.begin(), first.end(), headerBytes.begin());
  const FrmFrameHeader header = ParseFrmHeader(headerBytes);
  if (const auto name = PictureTypeName(job_.pictureType ? static_cast<int32_t>(*job_.pictureType)
                                                         : header.pictureType)) {
    observer_.ShowTypeName(*name);
  }

  // A size no AVI frame can have holds no bitmaps: its picture fails the
  // run once it comes, and a later one sizes them.
  const bool usable = PlanAviSplit(header.width, header.height, 1, job_.fileByteLimit).has_value();
  WorkerPool pool(job_.workers > 0 ? job_.workers : RunWorkerCount());
  FrmReadAhead records(input, usable ? header.width : 1, usable ? header.height : 1,
                       job_.pictureType, job_.mosaic, job_.flipVertical, job_.range, pool, true);
  const InputStopper stopper{input};
  result_.gaps.kept = job_.fillGaps;
  std::optional<PartEnd> end = NextPicture(records);
  if (!end) MissingBefore(records.Taken().frameNumber);
  for (uint32_t index = 0; !end || *end == PartEnd::kFull || *end == PartEnd::kSizeChanged;
       ++index) {
    PartEnd partEnd = PartEnd::kDataEnded;
    if (RunOutcome written = WritePart(index, records, partEnd); !written.finished) return written;
    end = partEnd;
  }
  // Left out as from a file, but told once the records have come.
  if (const std::optional<FrmLeftOutRecord>& leftOut = records.FirstLeftOut()) {
    WarnOfLeftOutRecords(*leftOut, records.LeftOutRecords(), result_, observer_);
  }
  if (end == PartEnd::kStopped) result_.stopped = true;
  if (end == PartEnd::kSourceChanged) {
    return StopRun(SourceFailure(RunMessage::kFrmFormat,
                                 "changed while it was read (its length or time of change)"));
  }
  if (result_.outputs.empty() && end == PartEnd::kDataEnded) {
    // The range is known to be wrong only once the input has ended.
    return StopRun(job_.range
                       ? SourceFailure(RunMessage::kFrameRange, "no frame of the range arrived")
                       : SourceFailure(RunMessage::kFrmFormat, "no record with picture data"));
  }
  return {};
}

RunOutcome FrmStreamRun::WritePart(uint32_t index, FrmReadAhead& records, PartEnd& end) {
  const int32_t width = records.BitmapWidth();
  const int32_t height = records.BitmapHeight();
  const std::optional<AviSplitPlan> split =
      PlanAviSplit(width, height, UINT32_MAX, job_.fileByteLimit);
  if (!split) {
    return StopRun(SourceFailure(
        RunMessage::kFrmFormat,
        SizeText(width, height) + ": a 24-bit frame of that size does not fit an AVI file"));
  }
  if (OneFile() && index > 0) {
    return StopRun(RunFailure(
        RunMessage::kAviOpen, job_.destination,
        "the picture size changes to " + SizeText(width, height) +
            ": each size needs an AVI file of its own, and " +
            (job_.toStandardOutput ? "standard output takes one"
                                   : "one OpenDML file is written (numbered files with a split)")));
  }
  const std::string name = OutputName(index);
  if (!job_.toStandardOutput && index > 0 && IsSameFile(name, job_.source)) {
    return StopRun(
        RunFailure(RunMessage::kBadDestination, job_.destination, "the destination is the source"));
  }
  if (!observer_.ApproveOutput(name)) return StopRunQuietly();

  bool created = false;
  AviFailure failure;
  const AviFileHandle file(OpenAviOutput(job_, name, true, created, failure));
  if (!file) return StopRun(OutputFailure(RunMessage::kAviOpen, index, failure));
  CreatedOutput output(name, created, framesWritten_);
  AVISTREAMINFOA description = AviOutputStream(job_.frameRate.rate, width, height);
  description.dwScale = job_.frameRate.scale;
  description.dwLength = 0;
  const std::size_t imageSize = Bitmap24Stride(width) * static_cast<std::size_t>(height);
  const BITMAPINFOHEADER format = AviOutputFormat(width, height, static_cast<uint32_t>(imageSize));
  PAVISTREAM rawStream = nullptr;
  if (AVIFileCreateStreamA(file.get(), &rawStream, &description) != AVIERR_OK) {
    return StopRun(OutputFailure(RunMessage::kAviStreamCreate, index, AviFileFailure(file.get())));
  }
  if (job_.openDml && !job_.toStandardOutput &&
      AviFileUseOpenDml(file.get(), job_.riffPartBytes) != AVIERR_OK) {
    return StopRun(OutputFailure(RunMessage::kAviOpen, index, AviFileFailure(file.get())));
  }
  const AviStreamHandle stream(rawStream);
  if (AVIStreamSetFormat(stream.get(), 0, &format, sizeof format) != AVIERR_OK) {
    return StopRun(
        OutputFailure(RunMessage::kAviStreamFormat, index, AviStreamFailure(stream.get())));
  }
  const uint32_t framesBefore = framesWritten_;
  uint32_t chunks = 0;
  // Onto standard output nothing bounds the file: it has no sizes.
  end = WriteFrames(index, stream.get(), job_.toStandardOutput ? UINT32_MAX : split->framesPerFile,
                    records, chunks);
  output.Keep();
  result_.outputs.push_back({name, chunks, chunks - (framesWritten_ - framesBefore)});
  return {};
}

std::optional<PartEnd> FrmStreamRun::NextPicture(FrmReadAhead& records) {
  for (;;) {
    observer_.ShowFrameCounter(framesWritten_);
    if (observer_.StopRequested()) return PartEnd::kStopped;
    while (!records.WaitForRecord(kStopLook)) {
      if (observer_.StopRequested()) input_->Stop();
    }
    const FrmRecordKind kind = records.Next();
    if (kind == FrmRecordKind::kEnd) {
      switch (input_->Ended()) {
        case FrmStreamInput::End::kStopped:
          return PartEnd::kStopped;
        case FrmStreamInput::End::kShrunk:
          return PartEnd::kSourceChanged;
        default:
          return PartEnd::kDataEnded;
      }
    }
    ++recordsTaken_;
    if (kind == FrmRecordKind::kPicture) break;
  }
  WarnOfIncompleteFrame(records.Taken(), recordsTaken_ - 1, result_, observer_);
  return std::nullopt;
}

uint32_t FrmStreamRun::MissingBefore(int32_t number) {
  const std::optional<int32_t> previous = std::exchange(previousNumber_, number);
  if (!previous) return 0;
  const FrmNumberStep step = FrmNumberStep::Between(*previous, number);
  if (step.kind == FrmNumberStep::Kind::kBreak) {
    RunWarningCount& breaks = result_.numberBreaks;
    if (breaks.count++ == 0) breaks.first = recordsTaken_ - 1;
    breaks.last = recordsTaken_ - 1;
  }
  if (step.kind != FrmNumberStep::Kind::kGap) return 0;
  result_.gaps.Note(*previous + 1, step.missing);
  return step.missing;
}

PartEnd FrmStreamRun::WriteFrames(uint32_t index, PAVISTREAM stream, uint32_t mostFrames,
                                  FrmReadAhead& records, uint32_t& sample) {
  const int32_t width = records.BitmapWidth();
  const int32_t height = records.BitmapHeight();
  const auto write = [&](std::span<const uint8_t> chunk, uint32_t flags) {
    if (AVIStreamWrite(stream, sample, 1, chunk.data(), static_cast<int32_t>(chunk.size()), flags,
                       nullptr, nullptr) == AVIERR_OK) {
      ++sample;
      return true;
    }
    RunFailure failure =
        OutputFailure(RunMessage::kAviStreamWrite, index, AviStreamFailure(stream));
    failure.position = sample;
    ReportAndGoOn(std::move(failure), result_, observer_);
    return false;
  };
  for (uint32_t frames = 1;; ++frames) {
    if (!write(records.Bitmap(), AVIIF_KEYFRAME)) return PartEnd::kWriteFailed;
    ++framesWritten_;
    if (const std::optional<PartEnd> end = NextPicture(records)) return *end;
    // The frames a gap drops go behind the frame before it, in its file.
    const uint32_t missing = MissingBefore(records.Taken().frameNumber);
    for (uint32_t k = 0; job_.fillGaps && k < missing; ++k) {
      if (!write({}, 0)) return PartEnd::kWriteFailed;
    }
    if (records.BitmapWidth() != width || records.BitmapHeight() != height) {
      return PartEnd::kSizeChanged;
    }
    if (frames == mostFrames) return PartEnd::kFull;
  }
}

}  // namespace

bool IsStreamedFrmSource(const FrmToAviJob& job) {
  if (job.follow) return true;
  if (!job.readsArrivingRecords) return false;
  if (job.source == "-") return true;
  struct stat status {};
  return ::stat(job.source.c_str(), &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

RunResult ConvertFrmStreamToAvi(const FrmToAviJob& job, RunObserver& observer) {
  return FinishRun(observer,
                   [&](RunResult& result) { return FrmStreamRun(job, observer, result).Run(); });
}
