#pragma once

// The AVI file operations the conversion runs call, over our own RIFF AVI
// reader and writer. Status results are 0 on success; each file, stream and
// frame decoder keeps the reason of its last failure, which the caller reads
// at the call that failed.

#include <cstdint>
#include <functional>
#include <span>

#include "platform/avi/avi_failure.h"
#include "platform/avi/dib_format.h"
#include "platform/avi/frame_source.h"
#include "platform/avi/riff_fourcc.h"

struct AviFileObject;
struct AviStreamObject;
struct AviFrameDecoder;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
using PGETFRAME = AviFrameDecoder*;
using AviStatus = int32_t;

inline constexpr AviStatus AVIERR_OK = 0;

inline constexpr unsigned OF_READ = 0x0000;
inline constexpr unsigned OF_WRITE = 0x0001;
inline constexpr unsigned OF_SHARE_DENY_NONE = 0x0040;
inline constexpr unsigned OF_CREATE = 0x1000;
// With OF_CREATE: a file that exists is refused (EEXIST), the check and the
// creation in one step.
inline constexpr unsigned OF_CREATE_NEW = 0x10000;
// With OF_CREATE: the file is standard output, named "-", written front to
// back and never sought, so a pipe can take it; see AviWriter::CreateStreamed.
inline constexpr unsigned OF_STREAMED = 0x20000;
// With OF_STREAMED: the frames are not known in advance; see
// AviWriter::CreateStreamedUncounted.
inline constexpr unsigned OF_UNCOUNTED = 0x40000;

// Largest RIFF part of an OpenDML file by default: 1 GiB, as readers that
// know no OpenDML read the first part alone and many stop there.
inline constexpr uint64_t kAviRiffPartBytes = uint64_t{1} << 30;

struct AviRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct AVISTREAMINFOA {
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t dwFlags = 0;
  uint32_t dwCaps = 0;
  uint16_t wPriority = 0;
  uint16_t wLanguage = 0;
  uint32_t dwScale = 0;
  uint32_t dwRate = 0;
  uint32_t dwStart = 0;
  uint32_t dwLength = 0;
  uint32_t dwInitialFrames = 0;
  uint32_t dwSuggestedBufferSize = 0;
  uint32_t dwQuality = 0;
  uint32_t dwSampleSize = 0;
  AviRect rcFrame;
  uint32_t dwEditCount = 0;
  uint32_t dwFormatChangeCount = 0;
  char szName[64] = {};
};
static_assert(sizeof(AVISTREAMINFOA) == 140);

struct AVIFILEINFOA {
  uint32_t dwMaxBytesPerSec = 0;
  uint32_t dwFlags = 0;
  uint32_t dwCaps = 0;
  uint32_t dwStreams = 0;
  uint32_t dwSuggestedBufferSize = 0;
  uint32_t dwWidth = 0;
  uint32_t dwHeight = 0;
  uint32_t dwScale = 0;
  uint32_t dwRate = 0;
  uint32_t dwLength = 0;
  uint32_t dwEditCount = 0;
  char szFileType[64] = {};
};
static_assert(sizeof(AVIFILEINFOA) == 108);

// Process-wide: whether the codec library's own log reaches standard error
// (failures are reported by status either way). Given once by the program
// at its start, before any stream is opened; without it the library keeps
// its default.
void SetCodecLog(bool shown);

// Write side: create (or cut to length 0) with OF_CREATE | OF_WRITE, and
// OF_CREATE_NEW, or OF_STREAMED for standard output, as wanted; read side:
// OF_READ. `handler` must be null. Without a file, why not goes to
// `failure` when given. Reading, a scan for the chunks of a file without an
// index asks `stopRequested` as it goes and fails when it says so.
AviStatus AVIFileOpenA(PAVIFILE* file, const char* path, unsigned mode, const void* handler,
                       AviFailure* failure = nullptr,
                       const std::function<bool()>& stopRequested = {});
// Of a file opened for reading; one being written has no information and
// gives no stream but the one it creates.
AviStatus AVIFileInfoA(PAVIFILE file, AVIFILEINFOA* info, int32_t size);
// fccType 0 means any type; `index` counts streams of that type.
AviStatus AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, uint32_t fccType, int32_t index);
AviStatus AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info);
// Of a file being written, before its stream's format is set: an OpenDML
// file of RIFF parts of at most `riffPartBytes` each, past 4 GB if need be;
// see AviWriter::UseOpenDml.
AviStatus AviFileUseOpenDml(PAVIFILE file, uint64_t riffPartBytes = kAviRiffPartBytes);
uint32_t AVIFileRelease(PAVIFILE file);
// Of a file being written, its stream created: `size` bytes of data in
// chunks of `code` behind its frames and index, which `read` gives piece
// by piece when the file is finished, at its last release (see
// AviWriter::AddTrailingChunks). On standard output only before the format
// is set.
AviStatus AviFileAddTrailingChunks(PAVIFILE file, uint32_t code, uint64_t size,
                                   std::function<bool(std::span<uint8_t>)> read);
// Finishes a file being written now rather than at its last release (see
// AviWriter::Finish): fails when the chunks of AviFileAddTrailingChunks are
// not whole in it, with why in AviFileFailure. The file's frames stay as
// written either way.
AviStatus AviFileFinish(PAVIFILE file);
// Of a file read: the data of its chunks of `code` behind the 'movi'
// lists as one run of bytes, its length, and its bytes from `offset` on
// (a failure is kept by the file).
uint64_t AviFileTrailingBytes(PAVIFILE file, uint32_t code);
AviStatus AviFileReadTrailing(PAVIFILE file, uint32_t code, uint64_t offset,
                              std::span<uint8_t> destination);

// Of a stream read from a file.
AviStatus AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, int32_t size);
AviStatus AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format, int32_t size);
AviStatus AVIStreamWrite(PAVISTREAM stream, int64_t start, int32_t samples, const void* buffer,
                         int32_t bufferSize, uint32_t flags, int32_t* samplesWritten,
                         int32_t* bytesWritten);
// As AVIStreamWrite of one sample of `size` bytes that `fill` writes into
// the file itself, at the descriptor and offset it is given (0, or an errno).
AviStatus AviStreamWriteInPlace(PAVISTREAM stream, int64_t start, uint32_t size, uint32_t flags,
                                const std::function<int(int descriptor, uint64_t offset)>& fill);
// A stream written to standard output (OF_STREAMED): of the dwLength frames
// its description announces, how many come as empty chunks (bufferSize 0:
// dropped frames, each showing the frame before); given before
// AVIStreamSetFormat. A stream of a file that is sought takes empty chunks
// among its frames without it.
AviStatus AviStreamAnnounceEmptyFrames(PAVISTREAM stream, uint32_t frames);
// The first position (dwStart, up to 2^32 - 1) and the number of positions
// (what the index holds), 64-bit so that start + length never wraps; -1 for
// no stream.
int64_t AVIStreamStart(PAVISTREAM stream);
int64_t AVIStreamLength(PAVISTREAM stream);
uint32_t AVIStreamRelease(PAVISTREAM stream);
// Of a stream read from a file: whether the chunk at `position` is empty, or
// names the very chunk of the position before: a dropped frame, for which
// the frame decoder delivers the frame before.
bool AviStreamPositionRepeats(PAVISTREAM stream, int64_t position);

// `wanted` null: the stream's own format. Null result on failure, which the
// stream keeps.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
// A packed DIB (BITMAPINFOHEADER, colour table if any, rows), owned by the
// decoder and valid until the next call; null on failure.
const void* AVIStreamGetFrame(PGETFRAME decoder, int64_t position);
// The form of the stream's own samples, when an FRM record can take them
// as they are (fourcc_formats.h and the decoders say which); none for any
// other stream.
std::optional<AviNativeForm> AviNativeFormOf(PGETFRAME decoder);
// The frame at `position` as those samples, as AVIStreamGetFrame gives it
// otherwise, with the same failures and frame contents; null for a stream
// without such a form. Valid until the next call of either.
const AviNativeFrame* AVIStreamGetNativeFrame(PGETFRAME decoder, int64_t position);
// A failure is kept by the decoder's file.
AviStatus AVIStreamGetFrameClose(PGETFRAME decoder);

// The last failure of a call on the file, the stream or the decoder.
const AviFailure& AviFileFailure(PAVIFILE file);
const AviFailure& AviStreamFailure(PAVISTREAM stream);
const AviFailure& AviFrameFailure(PGETFRAME decoder);

// What the frame AVIStreamGetFrame delivered last holds.
enum class AviFrameContent {
  kOwn,                // the picture of its own chunk
  kEarlierPicture,     // its chunk gave none (damaged data): an earlier frame's
  kCompletedWithBlack, // its chunk held fewer bytes than the image
};
AviFrameContent AviLastFrameContent(PGETFRAME decoder);
// Of the frame AVIStreamGetFrame delivered last, when it was completed with
// black: its chunk's size and the image's.
std::optional<AviShortChunk> AviLastShortChunk(PGETFRAME decoder);
// Whether the stream is an 8-bit bitmap without its colour table, whose
// indexes the decoder delivers as grey levels.
bool AviColourTableMissing(PGETFRAME decoder);
