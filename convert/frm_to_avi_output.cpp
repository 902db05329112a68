#include "convert/frm_to_avi_output.h"

#include <algorithm>
#include <cerrno>

#include "frame/frm_picture_decode.h"
#include "frame/picture_type.h"

PAVIFILE OpenAviOutput(const FrmToAviJob& job, const std::string& path, bool uncounted,
                       bool& created, AviFailure& failure) {
  const unsigned mode = OF_CREATE | OF_SHARE_DENY_NONE | OF_WRITE;
  PAVIFILE file = nullptr;
  if (job.toStandardOutput) {
    AVIFileOpenA(&file, path.c_str(), mode | OF_STREAMED | (uncounted ? OF_UNCOUNTED : 0), nullptr,
                 &failure);
    return file;
  }
  // Tried as a new file first, so the run knows whether it created it.
  created = AVIFileOpenA(&file, path.c_str(), mode | OF_CREATE_NEW, nullptr, &failure) == AVIERR_OK;
  if (created || failure.systemError != EEXIST || job.existing == ExistingDestination::kRefuse) {
    return file;
  }
  failure = {};
  AVIFileOpenA(&file, path.c_str(), mode, nullptr, &failure);
  return file;
}

namespace {

std::optional<RunWarningKind> IncompleteFrame(const FrmPictureTaken& taken) {
  if (!IsPictureType(taken.pictureType)) return RunWarningKind::kUndecodableType;
  const uint64_t needed =
      FrmRowBytes(static_cast<PictureType>(taken.pictureType), taken.read.width) *
      static_cast<uint64_t>(std::max(taken.read.height, 0));
  if (taken.read.bytes < needed) return RunWarningKind::kCompletedWithBlack;
  return std::nullopt;
}

}  // namespace

void WarnOfIncompleteFrame(const FrmPictureTaken& taken, int64_t record, RunResult& result,
                           RunObserver& observer) {
  if (const std::optional<RunWarningKind> kind = IncompleteFrame(taken)) {
    const RunWarning warning{*kind, record};
    result.Note(warning);
    observer.Warned(warning);
  }
}

void WarnOfLeftOutRecords(const FrmLeftOutRecord& first, uint64_t count, RunResult& result,
                          RunObserver& observer) {
  const RunWarning warning{RunWarningKind::kLeftOutRecord, first.record};
  result.Note(warning);
  result.warnings[static_cast<std::size_t>(RunWarningKind::kLeftOutRecord)].count = count;
  result.firstLeftOut = first;
  observer.Warned(warning);
}
