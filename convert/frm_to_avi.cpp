#include "convert/frm_to_avi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "convert/avi_handles.h"
#include "convert/avi_output_names.h"
#include "convert/frm_picture_reader.h"
#include "convert/frm_source_file.h"
#include "convert/run_messages.h"
#include "convert/same_file.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_decode.h"
#include "frame/frm_record_walk.h"
#include "frame/picture_type.h"
#include "platform/file/file.h"

namespace {

struct Outcome {
  bool ok = true;
  std::optional<std::string_view> message;  // shown once everything is released
};

Outcome Stop(std::string_view message) { return {false, message}; }

AVISTREAMINFOA StreamDescription(uint32_t frameRateMilli, int32_t width, int32_t height) {
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
  info.dwScale = 1000;
  info.dwRate = frameRateMilli;
  info.dwQuality = 0xFFFFFFFF;
  info.rcFrame = AviRect{0, 0, width, height};
  std::strncpy(info.szName, "Video #1", sizeof info.szName);
  return info;
}

BITMAPINFOHEADER BitmapFormat(int32_t width, int32_t height, uint32_t imageSize) {
  BITMAPINFOHEADER format{};
  format.biSize = sizeof(BITMAPINFOHEADER);
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = imageSize;
  return format;
}

// Whether a record with picture data follows; the position is kept. A
// record without data yields no frame.
bool FrameFollows(CFile& frm) {
  const uint64_t position = frm.GetPosition();
  const uint64_t length = frm.GetLength();
  bool follows = false;
  FrmHeaderBytes headerBytes{};
  while (frm.Read(headerBytes.data(), kFrmHeaderSize) == kFrmHeaderSize) {
    if (ParseFrmHeader(headerBytes).dataSize != 0) {
      follows = frm.GetPosition() < length;
      break;
    }
  }
  frm.Seek(static_cast<int64_t>(position), CFile::begin);
  return follows;
}

Outcome Run(const ConversionSettings& settings, StatusDisplay& status,
            const FrmToAviOptions& options) {
  CFile frm;
  // Records are counted to the end of the file: a device or pipe has none.
  if (!frm.Open(settings.sourcePath, CFile::modeRead | CFile::shareExclusive | CFile::typeBinary) ||
      !frm.IsRegularFile()) {
    return Stop(run_message::kFrmOpen);
  }
  CFileRecordSource source(frm);
  const FrmRecordCount count = CountFrmRecords(source);
  frm.Seek(0, CFile::begin);
  status.ShowPhase(RunPhase::kAnalysingFrm);

  if (!count.lastCompleteHeader) return Stop(run_message::kFrmFormat);
  const FrmFrameHeader& last = *count.lastCompleteHeader;
  const int32_t width = last.width;
  const int32_t height = last.height;
  const std::optional<AviSplitPlan> plan =
      PlanAviSplit(width, height, count.records, options.fileByteLimit);
  if (!plan) return Stop(run_message::kFrmFormat);
  if (static_cast<int32_t>(settings.frameRateMilli) <= 0) return Stop(run_message::kFrameRate);
  for (uint32_t index = 0; index < plan->fileCount; ++index) {
    const std::string name = AviOutputName(settings.destinationPath, plan->fileCount, index);
    if (IsSameFile(name, settings.sourcePath)) return Stop(run_message::kBadDestination);
  }
  if (options.approveOutput) {
    for (uint32_t index = 0; index < plan->fileCount; ++index) {
      if (!options.approveOutput(AviOutputName(settings.destinationPath, plan->fileCount, index))) {
        return {false, std::nullopt};
      }
    }
  }

  AVISTREAMINFOA description = StreamDescription(settings.frameRateMilli, width, height);
  const std::size_t stride = Bitmap24Stride(width);
  const std::size_t imageSize = stride * static_cast<std::size_t>(height);
  const BITMAPINFOHEADER format = BitmapFormat(width, height, static_cast<uint32_t>(imageSize));
  // Zeroed once: a frame of a type without decoding before any other shows
  // black, and the row padding never carries stale memory into a file.
  std::vector<uint8_t> bitmap(imageSize, 0);
  const Bitmap24View view{bitmap.data(), width, height, stride};
  FrmPictureReader pictures(frm, width, height, frm.GetLength());
  const std::optional<PictureType> selected = PictureTypeForSelection(settings.pictureSelection);

  Outcome outcome;
  {
    AviServicesInUse services;
    status.ShowPhase(RunPhase::kConvertingFrmToAvi);
    status.ShowTotal(count.records);
    if (const auto name = PictureTypeName(last.pictureType)) status.ShowTypeName(*name);

    uint32_t remaining = count.records;
    uint32_t framesWritten = 0;
    bool dataEnded = false;
    for (uint32_t index = 0; index < plan->fileCount && !dataEnded; ++index) {
      // Records without data shift frames forward: a later file may find none.
      if (index > 0 && !FrameFollows(frm)) break;
      const std::string name = AviOutputName(settings.destinationPath, plan->fileCount, index);
      PAVIFILE rawFile = nullptr;
      if (AVIFileOpenA(&rawFile, name.c_str(), OF_CREATE | OF_SHARE_DENY_NONE | OF_WRITE,
                       nullptr) != AVIERR_OK) {
        return Stop(run_message::kAviOpen);
      }
      const AviFileHandle file(rawFile);
      const uint32_t frames = std::min(remaining, plan->framesPerFile);
      remaining -= frames;
      description.dwLength = frames;
      PAVISTREAM rawStream = nullptr;
      if (AVIFileCreateStreamA(file.get(), &rawStream, &description) != AVIERR_OK) {
        return Stop(run_message::kAviStreamCreate);
      }
      const AviStreamHandle stream(rawStream);
      if (AVIStreamSetFormat(stream.get(), 0, &format, sizeof format) != AVIERR_OK) {
        return Stop(run_message::kAviStreamFormat);
      }

      for (uint32_t sample = 0; sample < frames;) {
        status.ShowFrameCounter(framesWritten);
        FrmHeaderBytes headerBytes{};
        if (frm.Read(headerBytes.data(), kFrmHeaderSize) < kFrmHeaderSize) {
          dataEnded = true;
          break;
        }
        const FrmFrameHeader header = ParseFrmHeader(headerBytes);
        // A header without data is no frame; the next record follows at once.
        if (header.dataSize == 0) continue;
        const int32_t type = selected ? static_cast<int32_t>(*selected) : header.pictureType;
        const PictureRead read = pictures.Read(header, type);
        if (read.dataEnded) {
          dataEnded = true;
          break;
        }
        DecodeFrmPicture(type, read.width, read.height, pictures.Picture(read), view,
                         settings.flipVertical != 0);
        if (AVIStreamWrite(stream.get(), static_cast<int32_t>(sample), 1, bitmap.data(),
                           static_cast<int32_t>(imageSize), AVIIF_KEYFRAME, nullptr,
                           nullptr) != AVIERR_OK) {
          ShowRunMessage(run_message::kAviStreamWrite);
          outcome.ok = false;
          break;
        }
        ++framesWritten;
        ++sample;
      }
    }
  }
  frm.Close();
  return outcome;
}

}  // namespace

bool ConvertFrmToAvi(const ConversionSettings& settings, StatusDisplay& status,
                     const FrmToAviOptions& options) {
  Outcome outcome;
  try {
    outcome = Run(settings, status, options);
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  if (outcome.message) ShowRunMessage(*outcome.message);
  return outcome.ok;
}
