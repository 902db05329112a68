#include "convert/frm_to_avi_frame_count.h"

#include <functional>

#include "convert/frm_source_file.h"
#include "convert/lossless_form.h"
#include "frame/frm_picture_selection.h"
#include "frame/frm_record_walk.h"
#include "platform/file/file.h"

std::optional<uint64_t> CountFrmToAviFrames(const FrmToAviJob& job) {
  CFile frm;
  if (!frm.Open(job.source, CFile::modeRead | CFile::typeBinary) || !frm.IsRegularFile()) {
    return std::nullopt;
  }
  try {
    CFileRecordSource source(frm);
    FrmPictureSelection selection(job.range);
    std::function<std::optional<uint32_t>(const FrmWalkedRecord&)> formOf;
    // A record without a lossless form gives no frame; which form the
    // others take does not change their count.
    if (job.lossless) {
      formOf = [&job](const FrmWalkedRecord& record) -> std::optional<uint32_t> {
        const FrmFrameHeader& header = record.header;
        const int32_t code =
            job.pictureType ? static_cast<int32_t>(*job.pictureType) : header.pictureType;
        if (!HasLosslessForm(code, header.width, header.height)) return std::nullopt;
        return 1;
      };
    }
    const FrmRecordCount count = CountFrmRecords(source, job.pictureType, {}, &selection, formOf);
    uint64_t frames = count.selected;
    if (job.fillGaps) {
      for (const FrmNumberGap& gap : count.gaps) frames += gap.missing;
    }
    return frames;
  } catch (const CFileException&) {
    return std::nullopt;
  }
}
