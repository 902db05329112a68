/*
 * Writes and reads whole AVI files by running the AVI calls in sequence, with one `ok` flag that
 * stops further work after the first failure while the handles are still released. Writing opens
 * the file, creates the stream, sets its format and then stores the frames. Reading goes through a
 * frame decoder and strips each DIB down to its pixels.
 */
#include "tests/support/avi_files.h"

#include <cstring>

#include "tests/support/avi_stream_format.h"

namespace torvex_test {

bool WriteAvi(const std::string& path, AVISTREAMINFOA info, const BITMAPINFOHEADER& format,
              const std::vector<std::vector<uint8_t>>& frames) {
  PAVIFILE file = nullptr;
  bool ok = AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_SHARE_DENY_NONE | OF_WRITE, nullptr) ==
            AVIERR_OK;
  PAVISTREAM stream = nullptr;
  if (ok) {
    info.dwLength = static_cast<uint32_t>(frames.size());
    ok = AVIFileCreateStreamA(file, &stream, &info) == AVIERR_OK;
  }
  if (ok) {
    BITMAPINFOHEADER copy = format;
    ok = AVIStreamSetFormat(stream, 0, &copy, sizeof(copy)) == AVIERR_OK;
  }
  // Each frame is one sample at its own index, marked as a key frame so that it can be decoded
  // alone.
  for (std::size_t i = 0; ok && i < frames.size(); ++i) {
    ok = AVIStreamWrite(stream, static_cast<int32_t>(i), 1, frames[i].data(),
                        static_cast<int32_t>(frames[i].size()), AVIIF_KEYFRAME, nullptr,
                        nullptr) == AVIERR_OK;
  }
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  return ok;
}

bool WriteAvi(const std::string& path, int width, int height, uint32_t rateMilli,
              const std::vector<std::vector<uint8_t>>& frames) {
  return WriteAvi(path, VideoStreamInfo(width, height, rateMilli), Format24(width, height), frames);
}

ReadBack ReadAvi(const std::string& path, uint32_t streamType, int32_t streamIndex) {
  ReadBack result;
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME decoder = nullptr;
  // The chain stops at the first failing call, and handles not reached stay null for the cleanup
  // below to test.
  bool ok = AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) == AVIERR_OK &&
            AVIFileGetStream(file, &stream, streamType, streamIndex) == AVIERR_OK &&
            AVIStreamInfoA(stream, &result.info, sizeof(result.info)) == AVIERR_OK;
  if (ok) decoder = AVIStreamGetFrameOpen(stream, nullptr);
  ok = ok && decoder != nullptr;
  if (ok) {
    result.start = AVIStreamStart(stream);
    const int64_t length = AVIStreamLength(stream);
    // Positions count from the stream's start: with start 5 and length 3, frames 5, 6 and 7 are
    // fetched.
    for (int64_t i = 0; ok && i < length; ++i) {
      const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, result.start + i));
      ok = dib != nullptr;
      if (!ok) break;
      std::memcpy(&result.header, dib, sizeof(result.header));
      std::size_t colours = result.header.biClrUsed;
      // A zero biClrUsed at 8 bits or fewer means a full table: 8 bits give 256 colours, so the
      // pixels begin 1024 bytes after the header. At 24 bits a zero count means no table.
      if (colours == 0 && result.header.biBitCount <= 8) colours = 1u << result.header.biBitCount;
      const uint8_t* pixels = dib + sizeof(result.header) + 4 * colours;
      result.frames.emplace_back(pixels, pixels + result.header.biSizeImage);
      // The repeated picture is still kept in `frames`; its position is noted as well, so the
      // frame count matches the stream length.
      if (AviLastFrameContent(decoder) == AviFrameContent::kEarlierPicture) {
        result.damaged.push_back(result.start + i);
      }
    }
  }
  // The close stands before `&& ok` so that it runs even after an earlier failure.
  if (decoder != nullptr) ok = AVIStreamGetFrameClose(decoder) == AVIERR_OK && ok;
  if (stream != nullptr) AVIStreamRelease(stream);
  if (file != nullptr) AVIFileRelease(file);
  result.ok = ok;
  return result;
}

}  // namespace torvex_test
