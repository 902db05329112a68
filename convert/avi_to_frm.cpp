#include "convert/avi_to_frm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/avi_handles.h"
#include "convert/run_outcome.h"
#include "convert/same_file.h"
#include "convert/video_stream_choice.h"
#include "convert/whole_records.h"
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
  ConstBitmap24View picture;
  // FRM row 0 is the image's top line with the flip, its bottom line
  // without; a top-down bitmap holds its top line first in memory.
  bool lastRowFirst = false;
  FrmRecordSizing sizing;
  bool supported = false;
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
  frame.supported = bitmap.biClrUsed == 0 && bitmap.biBitCount == 24 && bitmap.biWidth >= 0 &&
                    bitmap.biHeight != INT32_MIN && frame.sizing.dataSize <= UINT32_MAX;
  return frame;
}

FrmHeaderBytes RecordHeader(const DeliveredFrame& frame, int64_t position) {
  FrmFrameHeader header;
  header.width = frame.picture.width;
  header.height = frame.picture.height;
  header.bitDepth = frame.sizing.bitDepth;
  header.frameNumber = static_cast<int32_t>(position);
  header.dataSize = static_cast<uint32_t>(frame.sizing.dataSize);
  header.pictureType = static_cast<int32_t>(frame.sizing.pictureType);
  return SerializeFrmHeader(header);
}

class AviToFrmRun {
 public:
  AviToFrmRun(const ConversionSettings& settings, StatusDisplay& status)
      : settings_(settings),
        status_(status),
        pictureType_(PictureTypeForSelection(settings.pictureSelection)) {}

  RunOutcome Run();

 private:
  // The AVI file, its video stream and a frame decoder for it.
  RunOutcome OpenSource();
  RunOutcome WriteFrmRecord(int64_t position);

  const ConversionSettings& settings_;
  StatusDisplay& status_;
  const std::optional<PictureType> pictureType_;
  // Released in the reverse order: the destination first, the services last.
  std::optional<AviServicesInUse> services_;
  AviFileHandle file_;
  AviStreamHandle stream_;
  AviFrameDecoderHandle decoder_;
  int64_t start_ = 0;
  int64_t end_ = 0;
  std::vector<uint8_t> recordData_;
  CFile destination_;
  WholeRecords records_{destination_};
};

RunOutcome AviToFrmRun::Run() {
  if (!pictureType_) return StopRun(run_message::kPictureType);
  if (IsSameFile(settings_.destinationPath, settings_.sourcePath)) {
    return StopRun(run_message::kBadDestination);
  }
  if (RunOutcome opened = OpenSource(); !opened.finished) return opened;
  if (!destination_.Open(settings_.destinationPath, CFile::modeCreate | CFile::modeWrite)) {
    return StopRun(run_message::kFrmOpen);
  }
  status_.ShowPhase(RunPhase::kConvertingAviToFrm);
  status_.ShowTotal(end_);

  for (int64_t position = start_; position < end_; ++position) {
    if (RunOutcome written = WriteFrmRecord(position); !written.finished) return written;
  }

  records_.Complete();
  recordData_ = {};
  destination_.Close();
  if (AVIStreamGetFrameClose(decoder_.release()) != AVIERR_OK) {
    return StopRun(run_message::kFrameDecoderClose);
  }
  return {};
}

RunOutcome AviToFrmRun::OpenSource() {
  services_.emplace();
  PAVIFILE rawFile = nullptr;
  if (AVIFileOpenA(&rawFile, settings_.sourcePath.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) !=
      AVIERR_OK) {
    return StopRun(run_message::kAviOpen);
  }
  file_.reset(rawFile);
  AVIFILEINFOA fileInfo{};
  if (AVIFileInfoA(file_.get(), &fileInfo, sizeof fileInfo) != AVIERR_OK) {
    return StopRun(run_message::kAviInfo);
  }
  if (fileInfo.dwStreams == 0) return StopRun(run_message::kNoVideoStream);
  VideoStreamChoice choice = ChooseVideoStream(file_.get(), fileInfo.dwStreams);
  if (choice.failure) return StopRun(*choice.failure);
  stream_ = std::move(choice.stream);
  decoder_.reset(AVIStreamGetFrameOpen(stream_.get(), nullptr));
  if (!decoder_) return StopRun(run_message::kFrameDecoderOpen);
  start_ = AVIStreamStart(stream_.get());
  // Positions are 32-bit: none lies past INT32_MAX.
  end_ = std::min(start_ + AVIStreamLength(stream_.get()), int64_t{INT32_MAX} + 1);
  return {};
}

RunOutcome AviToFrmRun::WriteFrmRecord(int64_t position) {
  const void* dib = AVIStreamGetFrame(decoder_.get(), static_cast<int32_t>(position));
  if (dib == nullptr) return StopRun(run_message::kGetFrame);
  const DeliveredFrame frame = DescribeFrame(dib, *pictureType_, settings_.flipVertical != 0);
  status_.ShowTypeName(frame.sizing.typeName);
  status_.ShowFrameCounter(position);
  // Checked before the header is written, so the file keeps whole records.
  if (!frame.supported) return StopRun(run_message::kUnsupported);

  const FrmHeaderBytes header = RecordHeader(frame, position);
  try {
    destination_.Write(header.data(), kFrmHeaderSize);
  } catch (const CFileException&) {
    return StopRun(run_message::kFrmHeaderWrite);
  }
  const FrmRecordSizing& sizing = frame.sizing;
  if (recordData_.size() < sizing.dataSize) recordData_.resize(sizing.dataSize);
  EncodeFrmPicture(*pictureType_, frame.picture, frame.lastRowFirst, recordData_);
  try {
    const auto rowBytes = static_cast<std::size_t>(sizing.rowBytes);
    for (int32_t r = 0; r < frame.picture.height; ++r) {
      destination_.Write(recordData_.data() + static_cast<std::size_t>(r) * rowBytes,
                         static_cast<uint32_t>(rowBytes));
    }
    destination_.Write(recordData_.data() + sizing.pictureBytes, sizing.fill);
  } catch (const CFileException&) {
    return StopRun(run_message::kFrmDataWrite);
  }
  // Outside the writes' try: a failing flush leaves the run to its caller.
  destination_.Flush();
  records_.RecordWritten(kFrmHeaderSize + sizing.dataSize);
  return {};
}

}  // namespace

bool ConvertAviToFrm(const ConversionSettings& settings, StatusDisplay& status) {
  return FinishRun([&] { return AviToFrmRun(settings, status).Run(); });
}
