/*
 * Serves the AVI file, stream and frame calls on top of a reader, a writer and frame sources. An
 * open file object holds either a reader or a writer, and the calls test for the side they need.
 * Streams and decoders hold a reference on their file, so they may outlive the file handle. A
 * refusal leaves its reason in the object concerned and returns a status or null. Writing runs
 * from open through stream creation and format to frames and release; reading turns a stream
 * position into an index entry before a frame source is asked for it.
 */
#include "platform/avi/avi_file_services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/byte_order.h"
#include "platform/avi/avi_error_codes.h"
#include "platform/avi/avi_fault_check.h"
#include "platform/avi/avi_reader.h"
#include "platform/avi/avi_writer.h"
#include "platform/avi/codec_module_loader.h"
#include "platform/avi/dib_frame_decoder.h"
#include "platform/file/posix_io.h"

// A file is shared by its handle and by every stream and decoder taken from
// it; the last release finishes a written file.
struct AviFileObject {
  // Starts at 1 for the handle AVIFileOpenA gives out. It is a plain integer, so handles of one
  // file must not be taken or released on two threads at once.
  uint32_t references = 1;
  // Exactly one of reader and writer is set once the open has succeeded, and a null test on either
  // tells the direction of the file.
  std::unique_ptr<AviReader> reader;
  std::unique_ptr<AviWriter> writer;
  AVISTREAMINFOA createdStream;  // write side: as given, once created
  AviFailure failure;
};

struct AviStreamObject {
  AviFileObject* file;
  // The stream's index in the reader; 0 on the write side, where a file holds one stream.
  std::size_t stream;
  AviFailure failure;
};

struct AviFrameDecoder {
  AviFileObject* file;
  std::size_t stream;
  std::unique_ptr<AviFrameSource> frames;
  // The stream's start position, kept here because the decoder holds no stream handle that it
  // could ask later.
  int64_t start;
  AviFailure failure;
  // Describes the last frame asked for; GetFrame sets it anew on each call.
  AviFrameContent content = AviFrameContent::kOwn;
};

namespace {

constexpr char kFileTypeName[] = "AVI";

void Retain(AviFileObject* file) { ++file->references; }

uint32_t Release(AviFileObject* file) {
  const uint32_t left = --file->references;
  if (left == 0) {
    // Finish runs here even when AviFileFinish has already called it, so the writer has to bear a
    // second call.
    if (file->writer) file->writer->Finish();
    delete file;
  }
  return left;
}

AviStreamHeader StreamHeaderFromInfo(const AVISTREAMINFOA& info) {
  AviStreamHeader header;
  header.fccType = info.fccType;
  header.fccHandler = info.fccHandler;
  header.flags = info.dwFlags;
  header.priority = info.wPriority;
  header.language = info.wLanguage;
  header.initialFrames = info.dwInitialFrames;
  header.scale = info.dwScale;
  header.rate = info.dwRate;
  header.start = info.dwStart;
  header.length = info.dwLength;
  header.suggestedBufferSize = info.dwSuggestedBufferSize;
  header.quality = info.dwQuality;
  header.sampleSize = info.dwSampleSize;
  // Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
  const auto toShort = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
  header.frameLeft = toShort(info.rcFrame.left);
  header.frameTop = toShort(info.rcFrame.top);
  header.frameRight = toShort(info.rcFrame.right);
  header.frameBottom = toShort(info.rcFrame.bottom);
  return header;
}

AVISTREAMINFOA InfoFromStream(const AviStreamDescription& stream) {
  const AviStreamHeader& header = stream.header;
  AVISTREAMINFOA info;
  info.fccType = header.fccType;
  info.fccHandler = header.fccHandler;
  info.dwFlags = header.flags;
  info.wPriority = header.priority;
  info.wLanguage = header.language;
  info.dwScale = header.scale;
  info.dwRate = header.rate;
  info.dwStart = header.start;
  info.dwLength = header.length;
  info.dwInitialFrames = header.initialFrames;
  info.dwSuggestedBufferSize = header.suggestedBufferSize;
  info.dwQuality = header.quality;
  info.dwSampleSize = header.sampleSize;
  info.rcFrame = {header.frameLeft, header.frameTop, header.frameRight, header.frameBottom};
  // A longer name is cut so that the last byte of szName stays free for the terminator.
  std::strncpy(info.szName, stream.name.c_str(), sizeof(info.szName) - 1);
  return info;
}

template <typename Record>
AviStatus CopyRecord(const Record& record, void* destination, int32_t size) {
  if (destination == nullptr || size < 0) return kAviErrorBadParameter;
  // A caller with a shorter record gets only its leading bytes, and one with a longer record keeps
  // its own bytes behind the copy. A size of 0 copies nothing and still succeeds.
  std::memcpy(destination, &record, std::min<std::size_t>(sizeof(Record), size));
  return AVIERR_OK;
}

// Positions of a read stream: what its index really holds (chunks, or
// samples for streams of fixed-size samples other than video), not the
// header's dwLength, which a writer that never finished leaves at 0.
// AVIStreamInfoA reports the header's fields as they stand.
int64_t ReadStreamLength(const AviReader& reader, std::size_t stream) {
  const AviStreamIndex& index = reader.Index(stream);
  const uint32_t sampleSize = reader.Stream(stream).header.sampleSize;
  // Video counts chunks even when its header gives a sample size, since a position there is a
  // frame.
  if (sampleSize == 0 || IsPictureStream(reader.Stream(stream).header.fccType)) {
    return static_cast<int64_t>(index.size());
  }
  // Chunks of 1000, 1000 and 500 bytes with samples of 4 bytes give 2500 / 4 = 625 positions.
  // Dividing the total, not each chunk, keeps a sample that is split between two chunks.
  uint64_t bytes = 0;
  for (const AviIndexEntry& entry : index) bytes += entry.size;
  return static_cast<int64_t>(bytes / sampleSize);
}

// Keeps the reason in `failure`, when there is one, and gives the status.
AviStatus Refuse(AviFailure* failure, AviStatus status, std::string reason, int error = 0) {
  // The pointer is null when the caller of AVIFileOpenA asked for no reason; the other calls pass
  // the failure of an existing object.
  if (failure != nullptr) *failure = {std::move(reason), error};
  return status;
}

AviStatus StatusOf(const AviReadFailure& failure) {
  switch (failure.kind) {
    case AviReadFailure::Kind::kSystem:
      return kAviErrorFileOpen;
    case AviReadFailure::Kind::kStopped:
      return kAviErrorStopped;
    case AviReadFailure::Kind::kFormat:
      break;
  }
  // Format failures leave the switch to end here. With no default case, a compiler can warn when a
  // new kind is not handled above.
  return kAviErrorBadFormat;
}

// The result type converts to any pointer, so one return statement serves both the decoder handle
// and the frame pointers.
std::nullptr_t RefuseFrames(AviFailure& failure, std::string reason) {
  failure = {std::move(reason), 0};
  return nullptr;
}

// The failure of a call given no object.
const AviFailure kNoObject{"no file, stream or frame decoder", 0};

// Why the frames of a video stream cannot be delivered: its format.
std::string FormatRefusal(const AviReader& reader, std::size_t stream) {
  const std::vector<uint8_t>& format = reader.Stream(stream).format;
  std::string found;
  // The fields below are read straight from the bytes, up to byte 19, so a shorter format is
  // described by its size alone.
  if (format.size() < sizeof(BITMAPINFOHEADER)) {
    found = "a format of " + std::to_string(format.size()) + " bytes";
  } else {
    // Bytes 16, 14, 4 and 8 hold the compression, bit count, width and height of a
    // BITMAPINFOHEADER. The sizes are shown signed because a top-down bitmap has a negative
    // height: -480 would otherwise read as 4294966816.
    found = "compression " + FourCcText(LoadLe32(&format[16])) + ", " +
            std::to_string(LoadLe16(&format[14])) + " bits, " +
            std::to_string(static_cast<int32_t>(LoadLe32(&format[4]))) + " x " +
            std::to_string(static_cast<int32_t>(LoadLe32(&format[8])));
  }
  return "stream " + std::to_string(stream) +
         " format: expected an uncompressed bitmap of 1, 4, 8, 16, 24 or 32 bits whose frame "
         "fits in the file, found " +
         found;
}

}  // namespace

AviStatus AVIFileOpenA(PAVIFILE* file, const char* path, unsigned mode, const void* handler,
                       AviFailure* failure, const std::function<bool()>& stopRequested) {
  if (file == nullptr) return Refuse(failure, kAviErrorBadParameter, "no place for the file handle");
  *file = nullptr;
  if (AviCallMustFail(AviOperation::kFileOpen)) {
    return Refuse(failure, kAviErrorInjected, "injected fault");
  }
  if (path == nullptr || handler != nullptr) {
    return Refuse(failure, kAviErrorBadParameter, "no path, or a handler other than none");
  }
  // Owned locally until the end, so every refusal below frees the object and leaves the caller's
  // handle null.
  auto object = std::make_unique<AviFileObject>();
  if ((mode & OF_CREATE) != 0) {
    if ((mode & OF_WRITE) == 0) {
      return Refuse(failure, kAviErrorBadParameter, "OF_CREATE without OF_WRITE");
    }
    // Streamed output goes to standard output only, which the path must name as "-". Without
    // OF_STREAMED the same path is passed to AviWriter::Create like any other.
    if ((mode & OF_STREAMED) != 0 && std::strcmp(path, "-") != 0) {
      return Refuse(failure, kAviErrorBadParameter, "OF_STREAMED with a path other than -");
    }
    if ((mode & OF_UNCOUNTED) != 0 && (mode & OF_STREAMED) == 0) {
      return Refuse(failure, kAviErrorBadParameter, "OF_UNCOUNTED without OF_STREAMED");
    }
    // OF_UNCOUNTED is tested first because the check above lets it through only together with
    // OF_STREAMED; in the other order the plain streamed writer would be chosen for both.
    object->writer = (mode & OF_UNCOUNTED) != 0  ? AviWriter::CreateStreamedUncounted()
                     : (mode & OF_STREAMED) != 0 ? AviWriter::CreateStreamed()
                                                 : AviWriter::Create(path, (mode & OF_CREATE_NEW) != 0);
    if (!object->writer) {
      // Read at once, before building the text can make a call that changes errno.
      const int error = errno;
      return Refuse(failure, kAviErrorFileOpen, OpenFailureText(error), error);
    }
  } else {
    if ((mode & OF_WRITE) != 0) {
      return Refuse(failure, kAviErrorUnsupported, "OF_WRITE without OF_CREATE");
    }
    auto reader = AviReader::Open(path, stopRequested);
    // StatusOf keeps a stop asked for by the caller apart from a system failure and from a file
    // that is no valid AVI.
    if (!reader) return Refuse(failure, StatusOf(reader.Failure()), reader.Failure().Text());
    object->reader = std::move(*reader);
  }
  *file = object.release();
  return AVIERR_OK;
}

AviStatus AVIFileInfoA(PAVIFILE file, AVIFILEINFOA* info, int32_t size) {
  if (file == nullptr) return kAviErrorBadParameter;
  AviFailure* failure = &file->failure;
  if (AviCallMustFail(AviOperation::kFileInfo)) {
    return Refuse(failure, kAviErrorInjected, "injected fault");
  }
  // The record is built from the parsed main header, which only the read side has.
  if (!file->reader) return Refuse(failure, kAviErrorUnsupported, "a file being written");
  const AviMainHeader& header = file->reader->MainHeader();
  AVIFILEINFOA result;
  std::strncpy(result.szFileType, kFileTypeName, sizeof(result.szFileType) - 1);
  result.dwMaxBytesPerSec = header.maxBytesPerSec;
  result.dwFlags = header.flags;
  // The stream lists found, whatever the main header claims.
  result.dwStreams = static_cast<uint32_t>(file->reader->StreamCount());
  result.dwSuggestedBufferSize = header.suggestedBufferSize;
  result.dwWidth = header.width;
  result.dwHeight = header.height;
  // Scale and rate give the frame rate as a fraction: 40000 microseconds per frame make 1000000 /
  // 40000 = 25 frames per second.
  result.dwScale = header.microSecPerFrame;
  result.dwRate = 1000000;
  result.dwLength = header.totalFrames;
  if (CopyRecord(result, info, size) != AVIERR_OK) {
    return Refuse(failure, kAviErrorBadParameter, "no record, or a negative size");
  }
  return AVIERR_OK;
}

AviStatus AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, uint32_t fccType, int32_t index) {
  // Cleared before any check, so a failed call leaves no stale handle behind.
  if (stream != nullptr) *stream = nullptr;
  if (file == nullptr) return kAviErrorBadParameter;
  AviFailure* failure = &file->failure;
  if (stream == nullptr) {
    return Refuse(failure, kAviErrorBadParameter, "no place for the stream handle");
  }
  if (AviCallMustFail(AviOperation::kGetStream)) {
    return Refuse(failure, kAviErrorInjected, "injected fault");
  }
  if (index < 0) return Refuse(failure, kAviErrorBadParameter, "a negative stream index");
  if (!file->reader) return Refuse(failure, kAviErrorNoData, "a file being written");
  std::optional<std::size_t> found;
  int32_t seen = 0;
  for (std::size_t i = 0; i < file->reader->StreamCount() && !found; ++i) {
    const uint32_t type = file->reader->Stream(i).header.fccType;
    // The index counts only streams of the wanted type, and type 0 accepts any. The increment runs
    // only after a type match: with audio, video, video, asking for video 1 gives stream 2.
    if ((fccType == 0 || type == fccType) && seen++ == index) found = i;
  }
  if (!found) {
    return Refuse(failure, kAviErrorNoData,
                  "no stream " + std::to_string(index) + " of the type asked for");
  }
  // The new stream keeps the file alive even if the caller releases the file handle first.
  Retain(file);
  *stream = new AviStreamObject{file, *found, {}};
  return AVIERR_OK;
}

AviStatus AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info) {
  if (stream != nullptr) *stream = nullptr;
  if (file == nullptr) return kAviErrorBadParameter;
  AviFailure* failure = &file->failure;
  if (stream == nullptr || info == nullptr) {
    return Refuse(failure, kAviErrorBadParameter, "no stream handle or description");
  }
  if (AviCallMustFail(AviOperation::kCreateStream)) {
    return Refuse(failure, kAviErrorInjected, "injected fault");
  }
  if (!file->writer) return Refuse(failure, kAviErrorBadParameter, "a file opened for reading");
  // The length is bounded by the array, so a name that fills szName without a terminator is still
  // read correctly.
  const std::string name(info->szName, strnlen(info->szName, sizeof(info->szName)));
  if (!file->writer->AddStream(StreamHeaderFromInfo(*info), name)) {
    return Refuse(failure, kAviErrorUnsupported, "a second stream: the file holds one");
  }
  // Kept only after the writer has accepted the stream; AVIStreamStart answers from it, since a
  // written file has no reader to ask.
  file->createdStream = *info;
  Retain(file);
  *stream = new AviStreamObject{file, 0, {}};
  return AVIERR_OK;
}

AviStatus AviFileUseOpenDml(PAVIFILE file, uint64_t riffPartBytes) {
  if (file == nullptr) return kAviErrorBadParameter;
  if (!file->writer) {
    return Refuse(&file->failure, kAviErrorBadParameter, "a file opened for reading");
  }
  // Has to come before AVIStreamSetFormat. The writer refuses a later call and a part size past
  // its limit alike, so one text covers both.
  if (!file->writer->UseOpenDml(riffPartBytes)) {
    return Refuse(&file->failure, kAviErrorBadParameter,
                  "OpenDML after the format, or parts past " +
                      std::to_string(AviWriter::kLargestRiffPart) + " bytes");
  }
  return AVIERR_OK;
}

uint32_t AVIFileRelease(PAVIFILE file) {
  if (file == nullptr) return 0;
  return Release(file);
}

AviStatus AviFileAddTrailingChunks(PAVIFILE file, uint32_t code, uint64_t size,
                                   std::function<bool(std::span<uint8_t>)> read) {
  if (file == nullptr) return kAviErrorBadParameter;
  // Works once per file, and on standard output only until the format is set. A file opened for
  // reading gets the same refusal, as the test for a writer comes first.
  if (!file->writer || !file->writer->AddTrailingChunks(code, size, std::move(read))) {
    return Refuse(&file->failure, kAviErrorUnsupported,
                  "chunks after the frames: once, and on standard output before the format");
  }
  return AVIERR_OK;
}

AviStatus AviFileFinish(PAVIFILE file) {
  if (file == nullptr || !file->writer) return kAviErrorBadParameter;
  // Finishes the file while its handle still exists, so that a failure to write the trailing
  // chunks can be reported. Release deletes the object and returns nothing but a count.
  file->writer->Finish();
  if (!file->writer->TrailingChunksWritten()) {
    const AviFailure& failure = file->writer->Failure();
    return Refuse(&file->failure, kAviErrorFileWrite, failure.reason, failure.systemError);
  }
  return AVIERR_OK;
}

uint64_t AviFileTrailingBytes(PAVIFILE file, uint32_t code) {
  // No file and a file being written look the same as a file without such chunks.
  if (file == nullptr || !file->reader) return 0;
  return file->reader->TrailingBytes(code);
}

AviStatus AviFileReadTrailing(PAVIFILE file, uint32_t code, uint64_t offset,
                              std::span<uint8_t> destination) {
  if (file == nullptr) return kAviErrorBadParameter;
  if (!file->reader) return Refuse(&file->failure, kAviErrorUnsupported, "a file being written");
  std::string failure;
  // The reader hands its reason back through the local string, which then moves into the file's
  // failure.
  if (!file->reader->ReadTrailing(code, offset, destination, failure)) {
    return Refuse(&file->failure, kAviErrorBadFormat, std::move(failure));
  }
  return AVIERR_OK;
}

AviStatus AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, int32_t size) {
  if (stream == nullptr) return kAviErrorBadParameter;
  AviFailure* failure = &stream->failure;
  if (AviCallMustFail(AviOperation::kStreamInfo)) {
    return Refuse(failure, kAviErrorInjected, "injected fault");
  }
  const AviFileObject& file = *stream->file;
  if (!file.reader) return Refuse(failure, kAviErrorUnsupported, "a stream being written");
  if (CopyRecord(InfoFromStream(file.reader->Stream(stream->stream)), info, size) != AVIERR_OK) {
    return Refuse(failure, kAviErrorBadParameter, "no record, or a negative size");
  }
  return AVIERR_OK;
}

AviStatus AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format,
                             int32_t size) {
  if (stream == nullptr) return kAviErrorBadParameter;
  AviFailure* failure = &stream->failure;
  if (AviCallMustFail(AviOperation::kSetFormat)) {
    return Refuse(failure, kAviErrorInjected, "injected fault");
  }
  // The format belongs to the whole stream, so position 0 is the only one accepted; an empty
  // format is refused as well.
  if (format == nullptr || size <= 0 || position != 0) {
    return Refuse(failure, kAviErrorBadParameter, "no format, or not at position 0");
  }
  AviWriter* writer = stream->file->writer.get();
  if (writer == nullptr) return Refuse(failure, kAviErrorUnsupported, "a stream read from a file");
  const auto* bytes = static_cast<const uint8_t*>(format);
  if (!writer->SetFormat({bytes, static_cast<std::size_t>(size)})) {
    *failure = writer->Failure();
    return kAviErrorFileWrite;
  }
  return AVIERR_OK;
}

namespace {

// What AVIStreamWrite and AviStreamWriteInPlace share: `write` puts the
// frame through the stream's writer.
AviStatus WriteSample(PAVISTREAM stream, int64_t start,
                      const std::function<bool(AviWriter&)>& write) {
  // The callers have already checked the stream for null and counted the call for fault injection.
  AviFailure* failure = &stream->failure;
  AviWriter* writer = stream->file->writer.get();
  if (writer == nullptr) return Refuse(failure, kAviErrorUnsupported, "a stream read from a file");
  // Frames are appended: the position must be the next one.
  if (start != int64_t{writer->FramesWritten()}) {
    // After 3 frames only position 3 is accepted. The comparison uses the writer's count alone, so
    // the dwStart given at creation does not shift it.
    return Refuse(failure, kAviErrorBadParameter,
                  "position " + std::to_string(start) + ": the next is " +
                      std::to_string(writer->FramesWritten()));
  }
  if (!write(*writer)) {
    *failure = writer->Failure();
    return kAviErrorFileWrite;
  }
  return AVIERR_OK;
}

}  // namespace

AviStatus AVIStreamWrite(PAVISTREAM stream, int64_t start, int32_t samples, const void* buffer,
                         int32_t bufferSize, uint32_t flags, int32_t* samplesWritten,
                         int32_t* bytesWritten) {
  // Cleared ahead of every check, so that a failed call reports nothing written.
  if (samplesWritten != nullptr) *samplesWritten = 0;
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (stream == nullptr) return kAviErrorBadParameter;
  AviFailure* failure = &stream->failure;
  if (AviCallMustFail(AviOperation::kStreamWrite)) {
    return Refuse(failure, kAviErrorInjected, "injected fault");
  }
  // A null buffer is allowed with a size of 0, which passes an empty frame to the writer.
  if (samples != 1 || bufferSize < 0 || (buffer == nullptr && bufferSize > 0)) {
    return Refuse(failure, kAviErrorBadParameter, "not one sample, or no buffer");
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // The lambda may capture by reference because WriteSample runs it before it returns.
  const AviStatus status = WriteSample(stream, start, [&](AviWriter& writer) {
    return writer.WriteFrame({bytes, static_cast<std::size_t>(bufferSize)}, flags);
  });
  if (status != AVIERR_OK) return status;
  if (samplesWritten != nullptr) *samplesWritten = 1;
  if (bytesWritten != nullptr) *bytesWritten = bufferSize;
  return AVIERR_OK;
}

AviStatus AviStreamWriteInPlace(PAVISTREAM stream, int64_t start, uint32_t size, uint32_t flags,
                                const std::function<int(int descriptor, uint64_t offset)>& fill) {
  if (stream == nullptr) return kAviErrorBadParameter;
  // Shares its operation with AVIStreamWrite, so the index of an injected fault counts the calls
  // of both.
  if (AviCallMustFail(AviOperation::kStreamWrite)) {
    return Refuse(&stream->failure, kAviErrorInjected, "injected fault");
  }
  return WriteSample(stream, start, [&](AviWriter& writer) {
    return writer.WriteFrameInPlace(size, flags, fill);
  });
}

AviStatus AviStreamAnnounceEmptyFrames(PAVISTREAM stream, uint32_t frames) {
  if (stream == nullptr) return kAviErrorBadParameter;
  AviWriter* writer = stream->file->writer.get();
  if (writer == nullptr) {
    return Refuse(&stream->failure, kAviErrorUnsupported, "a stream read from a file");
  }
  if (!writer->AnnounceEmptyFrames(frames)) {
    // The writer's own reason is kept, while the status is that of a bad parameter and not of a
    // failed write.
    stream->failure = writer->Failure();
    return kAviErrorBadParameter;
  }
  return AVIERR_OK;
}

bool AviStreamPositionRepeats(PAVISTREAM stream, int64_t position) {
  if (stream == nullptr || !stream->file->reader) return false;
  const AviReader& reader = *stream->file->reader;
  const AviStreamIndex& index = reader.Index(stream->stream);
  // Index entries count from 0 and positions from the stream's start: with a start of 10, position
  // 12 is entry 2. A position outside the index does not count as a repeat.
  const int64_t entry = position - int64_t{reader.Stream(stream->stream).header.start};
  if (entry < 0 || static_cast<uint64_t>(entry) >= index.size()) return false;
  return AviPositionRepeats(index, static_cast<std::size_t>(entry));
}

int64_t AVIStreamStart(PAVISTREAM stream) {
  if (stream == nullptr) return -1;
  const AviFileObject& file = *stream->file;
  if (file.reader) return file.reader->Stream(stream->stream).header.start;
  return file.createdStream.dwStart;
}

int64_t AVIStreamLength(PAVISTREAM stream) {
  if (stream == nullptr) return -1;
  const AviFileObject& file = *stream->file;
  if (file.reader) return ReadStreamLength(*file.reader, stream->stream);
  // The writer exists whenever the reader does not, so it needs no test of its own.
  return file.writer->FramesWritten();
}

uint32_t AVIStreamRelease(PAVISTREAM stream) {
  if (stream == nullptr) return 0;
  // Stream handles are not counted, so each is released once and the result is 0. The file itself
  // goes only if this was its last reference.
  Release(stream->file);
  delete stream;
  return 0;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
  if (stream == nullptr) return nullptr;
  // There is no decoder yet to hold a reason, so failures of this call stay with the stream.
  AviFailure& failure = stream->failure;
  if (AviCallMustFail(AviOperation::kGetFrameOpen)) return RefuseFrames(failure, "injected fault");
  // Frames come only in the source's own choice of format: a request for a particular one is
  // refused, as is a stream being written.
  if (wanted != nullptr || !stream->file->reader) {
    return RefuseFrames(failure, "a stream read from a file and no wanted format");
  }
  const AviReader& reader = *stream->file->reader;
  if (!IsPictureStream(reader.Stream(stream->stream).header.fccType)) {
    return RefuseFrames(failure,
                        "stream " + std::to_string(stream->stream) + " is no video stream");
  }
  std::unique_ptr<AviFrameSource> frames;
  // The format alone decides the path. An uncompressed one that DibFrameDecoder refuses is
  // reported with its values and not tried with a codec.
  if (DibFrameDecoder::IsUncompressed(reader.Stream(stream->stream).format)) {
    frames = DibFrameDecoder::Create(reader, stream->stream);
    if (!frames) return RefuseFrames(failure, FormatRefusal(reader, stream->stream));
  } else {
    OpenedCodecFrames opened = OpenCodecFrames(reader, stream->stream);
    if (!opened.frames) return RefuseFrames(failure, std::move(opened.failure));
    frames = std::move(opened.frames);
  }
  // Taken only after the frame source exists, so the refusals above have no reference to give
  // back. The decoder refers to the file and not to the stream, which may be released before it.
  Retain(stream->file);
  // Positions count from the start that AVIStreamStart reports.
  return new AviFrameDecoder{stream->file, stream->stream, std::move(frames),
                             AVIStreamStart(stream), {}, AviFrameContent::kOwn};
}

namespace {

// The frame at `position` from `deliver`, which gives it from the decoder's
// frames by entry, or null.
template <typename Frame, typename Deliver>
const Frame* GetFrame(PGETFRAME decoder, int64_t position, Deliver deliver) {
  if (decoder == nullptr) return nullptr;
  // Reset first, so a failed call does not leave the content of an earlier frame standing.
  decoder->content = AviFrameContent::kOwn;
  if (AviCallMustFail(AviOperation::kGetFrame)) {
    return RefuseFrames(decoder->failure, "injected fault");
  }
  // With a start of 5, position 7 is entry 2, and position 4 gives -1 and is refused. The sign is
  // tested before the cast to unsigned, which would turn -1 into a huge number.
  const int64_t entry = position - decoder->start;
  const std::size_t length = decoder->file->reader->Index(decoder->stream).size();
  if (entry < 0 || static_cast<uint64_t>(entry) >= length) {
    return RefuseFrames(decoder->failure, "position " + std::to_string(position) +
                                              " outside the stream's " + std::to_string(length) +
                                              " from " + std::to_string(decoder->start));
  }
  const Frame* frame = deliver(*decoder->frames, static_cast<std::size_t>(entry));
  if (frame == nullptr) return RefuseFrames(decoder->failure, decoder->frames->LastFailure());
  // Damage takes precedence when both hold, since the picture delivered is then an earlier one and
  // not this chunk's own.
  if (decoder->frames->LastFrameDamaged()) {
    decoder->content = AviFrameContent::kEarlierPicture;
  } else if (decoder->frames->LastShortChunk()) {
    decoder->content = AviFrameContent::kCompletedWithBlack;
  }
  return frame;
}

}  // namespace

const void* AVIStreamGetFrame(PGETFRAME decoder, int64_t position) {
  return GetFrame<uint8_t>(decoder, position, [](AviFrameSource& frames, std::size_t entry) {
    return frames.Frame(entry);
  });
}

std::optional<AviNativeForm> AviNativeFormOf(PGETFRAME decoder) {
  return decoder != nullptr ? decoder->frames->NativeForm() : std::nullopt;
}

const AviNativeFrame* AVIStreamGetNativeFrame(PGETFRAME decoder, int64_t position) {
  // Refused before GetFrame, so the call is not counted for fault injection and the last content
  // stays as it was. A null decoder passes this test and is turned away by GetFrame.
  if (decoder != nullptr && !decoder->frames->NativeForm()) {
    return RefuseFrames(decoder->failure, "the stream's samples have no form an FRM record takes");
  }
  return GetFrame<AviNativeFrame>(decoder, position, [](AviFrameSource& frames, std::size_t entry) {
    return frames.NativeFrame(entry);
  });
}

AviStatus AVIStreamGetFrameClose(PGETFRAME decoder) {
  // Counted even for a null decoder. An injected fault changes only the status: the decoder is
  // released all the same, so the caller must not close it again.
  const bool fail = AviCallMustFail(AviOperation::kGetFrameClose);
  if (decoder == nullptr) return kAviErrorBadParameter;
  // The decoder is gone: its file keeps the failure.
  if (fail) decoder->file->failure = {"injected fault", 0};
  Release(decoder->file);
  delete decoder;
  return fail ? kAviErrorInjected : AVIERR_OK;
}

const AviFailure& AviFileFailure(PAVIFILE file) {
  // The reference points into the object, so it changes with the next failure and ends with the
  // object; copy it to keep it. Without an object it refers to a constant, so there is always
  // something to read.
  return file != nullptr ? file->failure : kNoObject;
}

const AviFailure& AviStreamFailure(PAVISTREAM stream) {
  return stream != nullptr ? stream->failure : kNoObject;
}

const AviFailure& AviFrameFailure(PGETFRAME decoder) {
  // Covers failures after the decoder was opened; those of the opening itself are found with
  // AviStreamFailure.
  return decoder != nullptr ? decoder->failure : kNoObject;
}

AviFrameContent AviLastFrameContent(PGETFRAME decoder) {
  return decoder != nullptr ? decoder->content : AviFrameContent::kOwn;
}

std::optional<AviShortChunk> AviLastShortChunk(PGETFRAME decoder) {
  // Asks the frame source directly, so unlike the stored content it is not reset when GetFrame
  // refuses a position.
  return decoder != nullptr ? decoder->frames->LastShortChunk() : std::nullopt;
}

bool AviColourTableMissing(PGETFRAME decoder) {
  return decoder != nullptr && decoder->frames->ColourTableMissing();
}
