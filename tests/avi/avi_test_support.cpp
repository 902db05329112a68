#include "tests/avi/avi_test_support.h"

#include <cstring>
#include <random>

int AviTempDir::Run(const std::string& command, std::string* output, std::string* errors) const {
  const std::string err = PathOf("command.err");
  int status = 0;
  const std::string out = torvex_test::RunCommand(command + " 2>" + Quote(err), &status);
  const auto errBytes = ReadBytes(err);
  if (output != nullptr) *output = out;
  if (errors != nullptr) errors->assign(errBytes.begin(), errBytes.end());
  return status;
}

std::vector<uint8_t> ToTopDownTight(const std::vector<uint8_t>& dib, int width, int height) {
  std::vector<uint8_t> raw;
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = dib.data() + y * Bitmap24Stride(width);
    raw.insert(raw.end(), row, row + 3 * width);
  }
  return raw;
}

std::vector<uint8_t> PatternFrame24(int width, int height, uint32_t seed) {
  std::vector<uint8_t> frame(Bitmap24Stride(width) * height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 3 * width; ++x) {
      frame[y * Bitmap24Stride(width) + x] = static_cast<uint8_t>(random());
    }
  }
  return frame;
}

bool WriteAvi(const std::string& path, int width, int height, uint32_t rateMilli,
              const std::vector<std::vector<uint8_t>>& frames) {
  AVIFileInit();
  PAVIFILE file = nullptr;
  bool ok = AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_SHARE_DENY_NONE | OF_WRITE, nullptr) ==
            AVIERR_OK;
  PAVISTREAM stream = nullptr;
  if (ok) {
    AVISTREAMINFOA info = VideoStreamInfo(width, height, rateMilli);
    info.dwLength = static_cast<uint32_t>(frames.size());
    ok = AVIFileCreateStreamA(file, &stream, &info) == AVIERR_OK;
  }
  if (ok) {
    BITMAPINFOHEADER format = Format24(width, height);
    ok = AVIStreamSetFormat(stream, 0, &format, sizeof(format)) == AVIERR_OK;
  }
  for (std::size_t i = 0; ok && i < frames.size(); ++i) {
    ok = AVIStreamWrite(stream, static_cast<int32_t>(i), 1, frames[i].data(),
                        static_cast<int32_t>(frames[i].size()), AVIIF_KEYFRAME, nullptr,
                        nullptr) == AVIERR_OK;
  }
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  AVIFileExit();
  return ok;
}

ReadBack ReadAvi(const std::string& path, uint32_t streamType, int32_t streamIndex) {
  ReadBack result;
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK) {
    return result;
  }
  PAVISTREAM stream = nullptr;
  PGETFRAME decoder = nullptr;
  bool ok = AVIFileGetStream(file, &stream, streamType, streamIndex) == AVIERR_OK;
  if (ok) decoder = AVIStreamGetFrameOpen(stream, nullptr);
  ok = ok && decoder != nullptr;
  if (ok) {
    result.start = AVIStreamStart(stream);
    const int32_t length = AVIStreamLength(stream);
    for (int32_t i = 0; ok && i < length; ++i) {
      const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, result.start + i));
      ok = dib != nullptr;
      if (!ok) break;
      std::memcpy(&result.header, dib, sizeof(result.header));
      std::size_t colours = result.header.biClrUsed;
      if (colours == 0 && result.header.biBitCount <= 8) colours = 1u << result.header.biBitCount;
      const uint8_t* pixels = dib + 40 + 4 * colours;
      result.frames.emplace_back(pixels, pixels + result.header.biSizeImage);
    }
  }
  if (decoder != nullptr) ok = AVIStreamGetFrameClose(decoder) == AVIERR_OK && ok;
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  result.ok = ok;
  return result;
}
