#include "tests/avi/avi_reader_walk.h"

#include <algorithm>
#include <cstdint>

#include "platform/avi/avi_file_services.h"

namespace {

constexpr int32_t kMostFramesPerStream = 64;

std::size_t WalkStream(PAVISTREAM stream) {
  AVISTREAMINFOA info;
  AVIStreamInfoA(stream, &info, sizeof(info));
  const int32_t start = AVIStreamStart(stream);
  const int32_t length = AVIStreamLength(stream);
  PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
  if (decoder == nullptr) return 0;
  std::size_t delivered = 0;
  const int64_t end = static_cast<int64_t>(start) + std::min(length, kMostFramesPerStream);
  for (int64_t position = static_cast<int64_t>(start) - 1; position <= end; ++position) {
    const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(
        decoder, static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX))));
    if (dib == nullptr) continue;
    BITMAPINFOHEADER header;
    std::copy(dib, dib + sizeof(header), reinterpret_cast<uint8_t*>(&header));
    // Touch the last byte of the frame so that a short buffer shows.
    volatile uint8_t last = dib[39 + header.biSizeImage];
    (void)last;
    ++delivered;
  }
  AVIStreamGetFrameClose(decoder);
  return delivered;
}

}  // namespace

std::size_t WalkAviFile(const char* path) {
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, path, OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK) return 0;
  AVIFILEINFOA info;
  std::size_t delivered = 0;
  if (AVIFileInfoA(file, &info, sizeof(info)) == AVIERR_OK) {
    for (uint32_t k = 0; k < info.dwStreams; ++k) {
      PAVISTREAM stream = nullptr;
      if (AVIFileGetStream(file, &stream, 0, static_cast<int32_t>(k)) != AVIERR_OK) continue;
      delivered += WalkStream(stream);
      AVIStreamRelease(stream);
    }
  }
  AVIFileRelease(file);
  return delivered;
}
