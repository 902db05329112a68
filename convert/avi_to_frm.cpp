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
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "frame/picture_type.h"
#include "platform/avi/avi_file_services.h"
#include "platform/file/file.h"

namespace {

// Keeps the destination to whole records: unless the run completes, the
// file is cut back to the end of its last complete record when released.
class WholeRecords {
 public:
  explicit WholeRecords(CFile& file) : file_(file) {}
  WholeRecords(const WholeRecords&) = delete;
  WholeRecords& operator=(const WholeRecords&) = delete;
  ~WholeRecords() {
    if (complete_ || !file_.IsOpen()) return;
    try {
      file_.SetLength(recordsEnd_);
    } catch (const CFileException&) {
      // The failure that stopped the run is the one reported.
    }
  }
  void RecordWritten(uint64_t size) { recordsEnd_ += size; }
  void Complete() { complete_ = true; }

 private:
  CFile& file_;
  uint64_t recordsEnd_ = 0;
  bool complete_ = false;
};

// The video stream with the lowest priority, the first of equals.
struct StreamChoice {
  AviStreamHandle stream;
  std::optional<std::string_view> failure;
};

StreamChoice ChooseVideoStream(PAVIFILE file, uint32_t streams) {
  StreamChoice choice;
  uint16_t chosenPriority = 0;
  for (uint32_t k = 0; k < streams; ++k) {
    PAVISTREAM raw = nullptr;
    if (AVIFileGetStream(file, &raw, 0, static_cast<int32_t>(k)) != AVIERR_OK) {
      return {nullptr, run_message::kGetStream};
    }
    AviStreamHandle stream(raw);
    AVISTREAMINFOA info{};
    if (AVIStreamInfoA(stream.get(), &info, sizeof info) != AVIERR_OK) {
      return {nullptr, run_message::kStreamInfo};
    }
    if (info.fccType != streamtypeVIDEO) continue;
    if (!choice.stream || info.wPriority < chosenPriority) {
      choice.stream = std::move(stream);
      chosenPriority = info.wPriority;
    }
  }
  if (!choice.stream) choice.failure = run_message::kNoVideoStream;
  return choice;
}

RunOutcome Run(const ConversionSettings& settings, StatusDisplay& status) {
  const std::optional<PictureType> pictureType = PictureTypeForSelection(settings.pictureSelection);
  if (!pictureType) return StopRun(run_message::kPictureType);
  if (IsSameFile(settings.destinationPath, settings.sourcePath)) {
    return StopRun(run_message::kBadDestination);
  }

  AviServicesInUse services;
  PAVIFILE rawFile = nullptr;
  if (AVIFileOpenA(&rawFile, settings.sourcePath.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) !=
      AVIERR_OK) {
    return StopRun(run_message::kAviOpen);
  }
  const AviFileHandle file(rawFile);
  AVIFILEINFOA fileInfo{};
  if (AVIFileInfoA(file.get(), &fileInfo, sizeof fileInfo) != AVIERR_OK) {
    return StopRun(run_message::kAviInfo);
  }
  if (fileInfo.dwStreams == 0) return StopRun(run_message::kNoVideoStream);
  StreamChoice choice = ChooseVideoStream(file.get(), fileInfo.dwStreams);
  if (choice.failure) return StopRun(*choice.failure);
  const AviStreamHandle stream = std::move(choice.stream);
  AviFrameDecoderHandle decoder(AVIStreamGetFrameOpen(stream.get(), nullptr));
  if (!decoder) return StopRun(run_message::kFrameDecoderOpen);
  const int64_t start = AVIStreamStart(stream.get());
  // Positions are 32-bit: none lies past INT32_MAX.
  const int64_t end = std::min(start + AVIStreamLength(stream.get()), int64_t{INT32_MAX} + 1);

  std::vector<uint8_t> recordData;
  CFile destination;
  if (!destination.Open(settings.destinationPath, CFile::modeCreate | CFile::modeWrite)) {
    return StopRun(run_message::kFrmOpen);
  }
  WholeRecords records(destination);
  status.ShowPhase(RunPhase::kConvertingAviToFrm);
  status.ShowTotal(end);

  for (int64_t i = start; i < end; ++i) {
    const void* dib = AVIStreamGetFrame(decoder.get(), static_cast<int32_t>(i));
    if (dib == nullptr) return StopRun(run_message::kGetFrame);
    BITMAPINFOHEADER bitmap;
    std::memcpy(&bitmap, dib, sizeof bitmap);
    const bool topDown = bitmap.biHeight < 0;
    const auto height = static_cast<int32_t>(
        std::min<int64_t>(std::abs(int64_t{bitmap.biHeight}), int64_t{INT32_MAX}));
    const std::optional<FrmRecordSizing> sizing =
        SizeFrmRecord(*pictureType, bitmap.biWidth, height);
    status.ShowTypeName(sizing->typeName);
    status.ShowFrameCounter(i);
    // Checked before the header is written, so the file keeps whole records.
    if (bitmap.biClrUsed != 0 || bitmap.biBitCount != 24 || bitmap.biWidth < 0 ||
        bitmap.biHeight == INT32_MIN || sizing->dataSize > UINT32_MAX) {
      return StopRun(run_message::kUnsupported);
    }
    const int32_t width = bitmap.biWidth;

    FrmFrameHeader header;
    header.width = width;
    header.height = height;
    header.bitDepth = sizing->bitDepth;
    header.frameNumber = static_cast<int32_t>(i);
    header.dataSize = static_cast<uint32_t>(sizing->dataSize);
    header.pictureType = static_cast<int32_t>(sizing->pictureType);
    const FrmHeaderBytes headerBytes = SerializeFrmHeader(header);
    try {
      destination.Write(headerBytes.data(), kFrmHeaderSize);
    } catch (const CFileException&) {
      return StopRun(run_message::kFrmHeaderWrite);
    }

    if (recordData.size() < sizing->dataSize) recordData.resize(sizing->dataSize);
    // FRM row 0 is the image's top line with the flip, its bottom line
    // without; a top-down bitmap holds its top line first in memory.
    const bool lastRowFirst = (settings.flipVertical != 0) != topDown;
    const ConstBitmap24View picture{static_cast<const uint8_t*>(dib) + sizeof(BITMAPINFOHEADER),
                                    width, height, Bitmap24Stride(width)};
    EncodeFrmPicture(*pictureType, picture, lastRowFirst, recordData);
    try {
      const auto rowBytes = static_cast<std::size_t>(sizing->rowBytes);
      for (int32_t r = 0; r < height; ++r) {
        destination.Write(recordData.data() + static_cast<std::size_t>(r) * rowBytes,
                          static_cast<uint32_t>(rowBytes));
      }
      destination.Write(recordData.data() + sizing->pictureBytes, sizing->fill);
    } catch (const CFileException&) {
      return StopRun(run_message::kFrmDataWrite);
    }
    destination.Flush();
    records.RecordWritten(kFrmHeaderSize + sizing->dataSize);
  }

  records.Complete();
  recordData = {};
  destination.Close();
  if (AVIStreamGetFrameClose(decoder.release()) != AVIERR_OK) {
    return StopRun(run_message::kFrameDecoderClose);
  }
  return {};
}

}  // namespace

bool ConvertAviToFrm(const ConversionSettings& settings, StatusDisplay& status) {
  return FinishRun([&] { return Run(settings, status); });
}
