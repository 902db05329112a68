#include "convert/frm_to_avi.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "convert/avi_handles.h"
#include "convert/avi_output_format.h"
#include "convert/avi_output_names.h"
#include "convert/frm_read_ahead.h"
#include "convert/frm_source_file.h"
#include "convert/run_outcome.h"
#include "convert/same_file.h"
#include "convert/worker_pool.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "frame/picture_type.h"
#include "platform/file/file.h"

namespace {

// What the FRM file holds and how its frames are split into output files.
struct FrmToAviPlan {
  FrmFrameHeader last;  // the last whole header: the size and the type shown
  uint32_t total = 0;   // records counted
  AviSplitPlan split;
};

// How one output file ended.
enum class PartEnd {
  kPlannedFrames,  // it holds its share of the frames
  kDataEnded,      // the FRM file had no further frame
  kWriteFailed,    // a frame could not be written; reported at once
  kSourceChanged,  // the FRM file is no longer what was counted
};

class FrmToAviRun {
 public:
  FrmToAviRun(const ConversionSettings& settings, StatusDisplay& status,
              const FrmToAviOptions& options, const RunHooks& hooks)
      : settings_(settings), status_(status), options_(options), hooks_(hooks) {}

  RunOutcome Run();

 private:
  RunOutcome Plan();
  RunOutcome CheckOutputs() const;
  std::string OutputName(uint32_t index) const {
    return AviOutputName(settings_.destinationPath, plan_.split.fileCount, index);
  }
  // Creates output file `index` and writes up to `frames` frames into it.
  RunOutcome WriteAviPart(uint32_t index, uint32_t frames, FrmReadAhead& records, PartEnd& end);
  PartEnd WriteFrames(PAVISTREAM stream, uint32_t frames, FrmReadAhead& records);

  const ConversionSettings& settings_;
  StatusDisplay& status_;
  const FrmToAviOptions& options_;
  const RunHooks& hooks_;
  CFile frm_;
  FileStamp counted_;  // the FRM file as its records were counted
  FrmToAviPlan plan_;
  uint32_t framesWritten_ = 0;
  AVISTREAMINFOA description_{};
  BITMAPINFOHEADER format_{};
};

RunOutcome FrmToAviRun::Plan() {
  // Records are counted to the end of the file: a device or pipe has none.
  if (!frm_.Open(settings_.sourcePath,
                 CFile::modeRead | CFile::shareExclusive | CFile::typeBinary) ||
      !frm_.IsRegularFile()) {
    return StopRun(run_message::kFrmOpen);
  }
  counted_ = frm_.GetStamp();
  CFileRecordSource source(frm_);
  const FrmRecordCount count = CountFrmRecords(source);
  frm_.Seek(0, CFile::begin);
  status_.ShowPhase(RunPhase::kAnalysingFrm);

  if (!count.lastCompleteHeader) return StopRun(run_message::kFrmFormat);
  plan_.last = *count.lastCompleteHeader;
  plan_.total = count.records;
  const std::optional<AviSplitPlan> split =
      PlanAviSplit(plan_.last.width, plan_.last.height, count.records, options_.fileByteLimit);
  if (!split) return StopRun(run_message::kFrmFormat);
  plan_.split = *split;
  if (static_cast<int32_t>(settings_.frameRateMilli) <= 0) return StopRun(run_message::kFrameRate);
  return CheckOutputs();
}

RunOutcome FrmToAviRun::CheckOutputs() const {
  for (uint32_t index = 0; index < plan_.split.fileCount; ++index) {
    if (IsSameFile(OutputName(index), settings_.sourcePath)) {
      return StopRun(run_message::kBadDestination);
    }
  }
  if (options_.approveOutput) {
    for (uint32_t index = 0; index < plan_.split.fileCount; ++index) {
      if (!options_.approveOutput(OutputName(index))) return StopRunQuietly();
    }
  }
  return {};
}

RunOutcome FrmToAviRun::Run() {
  if (RunOutcome planned = Plan(); !planned.finished) return planned;

  const int32_t width = plan_.last.width;
  const int32_t height = plan_.last.height;
  description_ = AviOutputStream(settings_.frameRateMilli, width, height);
  description_.dwScale = hooks_.frameRateScale;
  const std::size_t stride = Bitmap24Stride(width);
  const std::size_t imageSize = stride * static_cast<std::size_t>(height);
  format_ = AviOutputFormat(width, height, static_cast<uint32_t>(imageSize));

  RunOutcome outcome;
  {
    WorkerPool pool(RunWorkerCount());
    FrmReadAhead records(frm_, width, height,
                         hooks_.pictureType ? hooks_.pictureType
                                            : PictureTypeForSelection(settings_.pictureSelection),
                         settings_.flipVertical != 0, pool);
    AviServicesInUse services;
    status_.ShowPhase(RunPhase::kConvertingFrmToAvi);
    status_.ShowTotal(plan_.total);
    if (const auto name = PictureTypeName(plan_.last.pictureType)) status_.ShowTypeName(*name);

    uint32_t remaining = plan_.total;
    for (uint32_t index = 0; index < plan_.split.fileCount; ++index) {
      // Records without data shift frames forward: a later file may find none.
      if (index > 0 && !records.PictureFollows()) break;
      const uint32_t frames = std::min(remaining, plan_.split.framesPerFile);
      remaining -= frames;
      PartEnd end = PartEnd::kPlannedFrames;
      if (RunOutcome part = WriteAviPart(index, frames, records, end); !part.finished) {
        return part;
      }
      if (end == PartEnd::kWriteFailed) outcome.finished = false;
      if (end == PartEnd::kSourceChanged) return StopRun(run_message::kFrmFormat);
      if (end == PartEnd::kDataEnded) break;
    }
  }
  frm_.Close();
  return outcome;
}

RunOutcome FrmToAviRun::WriteAviPart(uint32_t index, uint32_t frames, FrmReadAhead& records,
                                     PartEnd& end) {
  PAVIFILE rawFile = nullptr;
  if (AVIFileOpenA(&rawFile, OutputName(index).c_str(), OF_CREATE | OF_SHARE_DENY_NONE | OF_WRITE,
                   nullptr) != AVIERR_OK) {
    return StopRun(run_message::kAviOpen);
  }
  const AviFileHandle file(rawFile);
  description_.dwLength = frames;
  PAVISTREAM rawStream = nullptr;
  if (AVIFileCreateStreamA(file.get(), &rawStream, &description_) != AVIERR_OK) {
    return StopRun(run_message::kAviStreamCreate);
  }
  const AviStreamHandle stream(rawStream);
  if (AVIStreamSetFormat(stream.get(), 0, &format_, sizeof format_) != AVIERR_OK) {
    return StopRun(run_message::kAviStreamFormat);
  }
  end = WriteFrames(stream.get(), frames, records);
  return {};
}

PartEnd FrmToAviRun::WriteFrames(PAVISTREAM stream, uint32_t frames, FrmReadAhead& records) {
  for (uint32_t sample = 0; sample < frames;) {
    status_.ShowFrameCounter(framesWritten_);
    const FrmRecordKind kind = records.Next();
    // Shortened or rewritten while read: the file written keeps the frames
    // before.
    if (frm_.GetStamp() != counted_) return PartEnd::kSourceChanged;
    if (kind == FrmRecordKind::kEnd) return PartEnd::kDataEnded;
    // A header without data is no frame; the next record follows at once.
    if (kind == FrmRecordKind::kNoData) continue;
    const std::span<const uint8_t> bitmap = records.Bitmap();
    if (AVIStreamWrite(stream, static_cast<int32_t>(sample), 1, bitmap.data(),
                       static_cast<int32_t>(bitmap.size()), AVIIF_KEYFRAME, nullptr,
                       nullptr) != AVIERR_OK) {
      ReportAndGoOn(run_message::kAviStreamWrite);
      return PartEnd::kWriteFailed;
    }
    ++framesWritten_;
    ++sample;
  }
  return PartEnd::kPlannedFrames;
}

}  // namespace

bool ConvertFrmToAvi(const ConversionSettings& settings, StatusDisplay& status,
                     const FrmToAviOptions& options, const RunHooks& hooks) {
  return FinishRun([&] { return FrmToAviRun(settings, status, options, hooks).Run(); });
}
