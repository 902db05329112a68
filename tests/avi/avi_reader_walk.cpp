/*
 * Drives the AVI reading calls over a whole file and tallies what happened, without judging the
 * contents. One AviWalk is passed through every step: it notes whether the file opened, how many
 * frames came back and how many failures gave no reason. A failure is counted at most and the walk
 * goes on where it can.
 */
#include "tests/avi/avi_reader_walk.h"

#include <algorithm>
#include <cstdint>

#include "platform/avi/avi_file_services.h"

namespace {

// Counts a failure that left no reason behind.
void NoteFailure(AviWalk& walk, const AviFailure& failure) {
  if (failure.reason.empty()) ++walk.failuresWithoutReason;
}

// Borrows the stream; the caller releases it.
void WalkStream(PAVISTREAM stream, AviWalk& walk) {
  AVISTREAMINFOA info;
  AVIStreamInfoA(stream, &info, sizeof(info));
  const int64_t start = AVIStreamStart(stream);
  const int64_t length = AVIStreamLength(stream);
  PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
  if (decoder == nullptr) {
    NoteFailure(walk, AviStreamFailure(stream));
    return;
  }
  const int64_t end = start + length;
  // Goes one position past each end: start 5 and length 3 ask for 4 to 8, where 4 and 8 should
  // fail with a reason.
  for (int64_t position = start - 1; position <= end; ++position) {
    const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, position));
    if (dib == nullptr) {
      NoteFailure(walk, AviFrameFailure(decoder));
      continue;
    }
    BITMAPINFOHEADER header;
    // Copied bytewise, so `dib` needs no particular alignment.
    std::copy(dib, dib + sizeof(header), reinterpret_cast<uint8_t*>(&header));
    // Touch the last byte of the frame so that a short buffer shows.
    volatile uint8_t last = dib[39 + header.biSizeImage];
    (void)last;
    ++walk.frames;
  }
  AVIStreamGetFrameClose(decoder);
}

}  // namespace

AviWalk WalkAviFile(const char* path) {
  AviWalk walk;
  PAVIFILE file = nullptr;
  AviFailure failure;
  if (AVIFileOpenA(&file, path, OF_READ | OF_SHARE_DENY_NONE, nullptr, &failure) != AVIERR_OK) {
    NoteFailure(walk, failure);
    return walk;
  }
  walk.opened = true;
  AVIFILEINFOA info;
  if (AVIFileInfoA(file, &info, sizeof(info)) == AVIERR_OK) {
    for (uint32_t k = 0; k < info.dwStreams; ++k) {
      PAVISTREAM stream = nullptr;
      if (AVIFileGetStream(file, &stream, 0, static_cast<int32_t>(k)) != AVIERR_OK) continue;
      WalkStream(stream, walk);
      AVIStreamRelease(stream);
    }
  }
  AVIFileRelease(file);
  return walk;
}
