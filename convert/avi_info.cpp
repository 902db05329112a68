/*
 * Describes an AVI file in two ways: stream by stream from its parsed headers and indexes, and as
 * a whole by trying whether a conversion could take it. ReadAviInfo turns away paths that are not
 * regular files, opens the reader, then runs the trial through the AVI services, which open the
 * path on their own. A failed trial ends up in the result's reason and the streams are still
 * listed, while a reader failure returns its text alone. ConversionProblem runs the same trial,
 * StreamProblem, on a stream the caller names.
 */
#include "convert/avi_info.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/avi_handles.h"
#include "convert/avi_to_frm.h"
#include "convert/video_stream_choice.h"
#include "frame/byte_order.h"
#include "platform/avi/avi_reader.h"
#include "platform/avi/codec_module_loader.h"
#include "platform/avi/dib_frame_decoder.h"
#include "platform/avi/riff_fourcc.h"

namespace {

std::string IndexKindText(AviIndexKind kind) {
  switch (kind) {
    case AviIndexKind::kOpenDml:
      return "OpenDML";
    case AviIndexKind::kLegacy:
      return "idx1";
    case AviIndexKind::kScan:
      // Leaves the switch instead of returning, so the return below serves this kind and also any
      // value outside the enum.
      break;
  }
  return "scan";
}

// A bitmap format's compression: the numeric codes of BITMAPINFOHEADER by
// their names, any other code as its four characters.
std::string CompressionName(uint32_t compression) {
  switch (compression) {
    case BI_RGB:
      return "BI_RGB";
    case 1:
      return "BI_RLE8";
    case 2:
      return "BI_RLE4";
    case 3:
      return "BI_BITFIELDS";
  }
  return FourCcCharacters(compression, '.');
}

// The WAVEFORMATEX tags most often met, by their names in mmreg.h.
std::string FormatTagName(uint16_t tag) {
  static constexpr std::pair<uint16_t, const char*> kNames[] = {
      {0x0001, "PCM"},        {0x0002, "ADPCM"},      {0x0003, "IEEE_FLOAT"},
      {0x0006, "ALAW"},       {0x0007, "MULAW"},      {0x0011, "IMA_ADPCM"},
      {0x0031, "GSM610"},     {0x0050, "MPEG"},       {0x0055, "MPEGLAYER3"},
      {0x00FF, "AAC"},        {0x0161, "WMAUDIO2"},   {0x0162, "WMAUDIO3"},
      {0x2000, "AC3"},        {0x2001, "DTS"},
  };
  for (const auto& [known, name] : kNames) {
    if (known == tag) return name;
  }
  // The text takes 7 bytes: "0x", four digits and the terminator, as in 0x0092.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", tag);
  return text;
}

AviStreamInfo DescribeStream(const AviReader& reader, std::size_t index) {
  const AviStreamDescription& description = reader.Stream(index);
  AviStreamInfo stream;
  stream.type = FourCcCharacters(description.header.fccType, '.');
  // Stands for stream types other than video and audio, and for formats too short to read; the
  // branches below overwrite it.
  stream.codec = FourCcCharacters(description.header.fccHandler, '.');
  stream.rate = description.header.rate;
  stream.scale = description.header.scale;
  stream.length = description.header.length;
  stream.frames = reader.Index(index).size();
  stream.index = IndexKindText(reader.IndexKind(index));
  const std::vector<uint8_t>& format = description.format;
  // 20 bytes reach the end of biCompression at offset 16, the last field read here; a shorter
  // format leaves width, height and bitCount at 0.
  if (description.header.fccType == streamtypeVIDEO && format.size() >= 20) {
    stream.width = static_cast<int32_t>(LoadLe32(&format[4]));
    stream.height = static_cast<int32_t>(LoadLe32(&format[8]));
    stream.bitCount = LoadLe16(&format[14]);
    const uint32_t compression = LoadLe32(&format[16]);
    stream.codec = CompressionName(compression);
    const AviStreamIndex& entries = reader.Index(index);
    for (std::size_t position = 0; position < entries.size(); ++position) {
      if (AviPositionRepeats(entries, position)) ++stream.emptyFrames;
    }
  }
  if (description.header.fccType == streamtypeAUDIO && format.size() >= 2) {
    uint16_t tag = LoadLe16(&format[0]);
    // WAVEFORMATEXTENSIBLE: the tag that its sub-format's GUID begins with.
    if (tag == 0xFFFE && format.size() >= 26) tag = LoadLe16(&format[24]);
    stream.codec = FormatTagName(tag);
  }
  return stream;
}

constexpr const char* kServicesCannotOpen = "the AVI services cannot open it";

AviFileHandle OpenThroughServices(const std::string& path) {
  PAVIFILE rawFile = nullptr;
  if (AVIFileOpenA(&rawFile, path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK) {
    return nullptr;
  }
  // The handle takes over the raw pointer, so each caller releases the file on whichever way it
  // returns.
  return AviFileHandle(rawFile);
}

// Whether the conversion's frame decoder opens `stream` and delivers its
// first frame as the conversion needs it; why not otherwise.
std::optional<std::string> StreamProblem(PAVISTREAM stream) {
  const AviFrameDecoderHandle decoder(AVIStreamGetFrameOpen(stream, nullptr));
  if (!decoder) {
    const std::string& reason = AviStreamFailure(stream).reason;
    return reason.empty() ? "its frames cannot be read" : reason;
  }
  const int64_t start = AVIStreamStart(stream);
  const int64_t length = AVIStreamLength(stream);
  // With no first frame to test, an empty stream passes once its decoder has opened.
  if (length <= 0) return std::nullopt;
  if (std::optional<std::string> problem = FrameNumberProblem(start, length)) return problem;
  // Asks for the frame at the stream's own start, which need not be 0.
  const void* dib = AVIStreamGetFrame(decoder.get(), start);
  if (dib == nullptr) {
    const std::string& reason = AviFrameFailure(decoder.get()).reason;
    return reason.empty() ? "its first frame cannot be read" : reason;
  }
  // Copied out because a void pointer promises no alignment for the header's fields.
  BITMAPINFOHEADER bitmap;
  std::memcpy(&bitmap, dib, sizeof bitmap);
  // A 32-bit frame, for example, gives "frames of 32 bits per pixel: 24 without a colour table
  // needed".
  if (bitmap.biBitCount != 24 || bitmap.biClrUsed != 0) {
    return "frames of " + std::to_string(bitmap.biBitCount) + " bits per pixel" +
           (bitmap.biClrUsed != 0 ? " with a colour table" : "") +
           ": 24 without a colour table needed";
  }
  return std::nullopt;
}

// The stream a conversion takes and whether it converts, found through the
// AVI services as the conversion finds them.
AviInfo ReadThroughServices(const std::string& path) {
  AviInfo info;
  const AviFileHandle file = OpenThroughServices(path);
  if (!file) {
    info.reason = kServicesCannotOpen;
    return info;
  }
  AVIFILEINFOA fileInfo{};
  // Keeps no stream when the file info cannot be had, so that case is reported as "no video
  // stream" too. Being declared after the file, it is destroyed before it.
  VideoStreamChoice choice;
  if (AVIFileInfoA(file.get(), &fileInfo, sizeof fileInfo) == AVIERR_OK) {
    choice = ChooseVideoStream(file.get(), fileInfo.dwStreams);
  }
  if (!choice.stream) {
    info.reason = "no video stream";
    return info;
  }
  // Set before the trial, so a caller learns which stream was chosen even when it does not
  // convert.
  info.convertedStream = choice.index;
  const std::optional<std::string> problem = StreamProblem(choice.stream.get());
  info.convertible = !problem;
  if (problem) info.reason = *problem;
  return info;
}

}  // namespace

std::optional<std::string> ConversionProblem(const std::string& path, std::size_t stream) {
  const AviFileHandle file = OpenThroughServices(path);
  if (!file) return kServicesCannotOpen;
  PAVISTREAM rawStream = nullptr;
  if (AVIFileGetStream(file.get(), &rawStream, 0, static_cast<int32_t>(stream)) != AVIERR_OK) {
    return "the stream cannot be had";
  }
  // Declared after the file, so the stream is released first.
  const AviStreamHandle handle(rawStream);
  return StreamProblem(handle.get());
}

std::optional<double> StreamSeconds(const AviStreamInfo& stream) {
  if (stream.rate == 0) return std::nullopt;
  // 60 video frames at rate 30000 and scale 1001 last 60 x 1001 / 30000 = 2.002 s; audio of length
  // 96000 at 48000 over 1 lasts 2 s.
  const double units = stream.type == "vids" ? static_cast<double>(stream.frames) : stream.length;
  return units * stream.scale / stream.rate;
}

std::variant<AviInfo, std::string> ReadAviInfo(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::string(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return std::string(std::strerror(EISDIR));
  // Pipes and devices stop here, before the open, as opening a pipe can wait for a writer.
  if (!S_ISREG(status.st_mode)) return std::string("not a regular file");
  const AviParsed<std::unique_ptr<AviReader>> opened = AviReader::Open(path.c_str());
  if (!opened) return opened.Failure().Text();
  const std::unique_ptr<AviReader>& reader = *opened;
  // Comes first because it builds the whole AviInfo; the size and streams are then added to it.
  AviInfo info = ReadThroughServices(path);
  info.fileBytes = reader->FileLength();
  // A file with a stream that only the codec module reads has it opened;
  // it then names every stream.
  bool needsModule = false;
  for (std::size_t i = 0; i < reader->StreamCount(); ++i) {
    info.streams.push_back(DescribeStream(*reader, i));
    const AviStreamDescription& stream = reader->Stream(i);
    needsModule = needsModule || (IsPictureStream(stream.header.fccType) &&
                                  !DibFrameDecoder::IsUncompressed(stream.format));
  }
  // Without a module, not needed or not loaded, the loop below does not run and codecName stays
  // empty.
  const CodecModule* module = needsModule ? LoadCodecModule().module : nullptr;
  for (std::size_t i = 0; module != nullptr && i < reader->StreamCount(); ++i) {
    // The loop above added one entry per reader stream in order, so i names the same stream in
    // both.
    info.streams[i].codecName = module->CodecName(reader->Stream(i));
  }
  return info;
}
