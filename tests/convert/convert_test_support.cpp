#include "tests/convert/convert_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "convert/file_kind.h"
#include "frame/bitmap24.h"
#include "platform/avi/avi_file_services.h"

namespace convert_test {

std::optional<std::string> RecordingStatus::Last(int id) const {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->first == id) return it->second;
  }
  return std::nullopt;
}

std::vector<uint8_t> MakeBitmap(int32_t width, int32_t height,
                                const std::function<Bgr(int32_t x, int32_t row)>& pixel) {
  const std::size_t stride = Bitmap24Stride(width);
  std::vector<uint8_t> bitmap(stride * static_cast<std::size_t>(height), 0);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t x = 0; x < width; ++x) {
      const Bgr bgr = pixel(x, row);
      std::memcpy(bitmap.data() + row * stride + 3 * x, bgr.data(), 3);
    }
  }
  return bitmap;
}

void WriteAvi(const std::string& path, int32_t width, int32_t height,
              const std::vector<std::vector<uint8_t>>& frames, uint32_t start, uint16_t bitCount) {
  const int32_t rows = height < 0 ? -height : height;
  AVIFileInit();
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
  info.dwScale = 1000;
  info.dwRate = 25000;
  info.dwStart = start;
  info.dwLength = static_cast<uint32_t>(frames.size());
  info.dwQuality = 0xFFFFFFFF;
  info.rcFrame = AviRect{0, 0, width, rows};
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format;
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = bitCount;
  format.biSizeImage = static_cast<uint32_t>((width * bitCount + 31) / 32 * 4 * rows);
  ASSERT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof format), AVIERR_OK);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(
        AVIStreamWrite(stream, static_cast<int32_t>(i), 1, frames[i].data(),
                       static_cast<int32_t>(frames[i].size()), AVIIF_KEYFRAME, nullptr, nullptr),
        AVIERR_OK);
  }
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  AVIFileExit();
}

std::optional<AviContent> ReadAvi(const std::string& path) {
  AVIFileInit();
  std::optional<AviContent> content;
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME decoder = nullptr;
  AVISTREAMINFOA info{};
  if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) == AVIERR_OK &&
      AVIFileGetStream(file, &stream, 0, 0) == AVIERR_OK &&
      AVIStreamInfoA(stream, &info, sizeof info) == AVIERR_OK &&
      (decoder = AVIStreamGetFrameOpen(stream, nullptr)) != nullptr) {
    content.emplace();
    content->rate = info.dwRate;
    content->scale = info.dwScale;
    content->start = AVIStreamStart(stream);
    const int32_t end = content->start + AVIStreamLength(stream);
    for (int32_t i = content->start; i < end; ++i) {
      const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, i));
      if (dib == nullptr) {
        content.reset();
        break;
      }
      BITMAPINFOHEADER header;
      std::memcpy(&header, dib, sizeof header);
      content->width = header.biWidth;
      content->height = header.biHeight;
      const uint8_t* pixels = dib + sizeof header;
      content->frames.emplace_back(pixels, pixels + header.biSizeImage);
    }
  }
  if (decoder) AVIStreamGetFrameClose(decoder);
  if (stream) AVIStreamRelease(stream);
  if (file) AVIFileRelease(file);
  AVIFileExit();
  return content;
}

ConversionSettings Settings(const std::string& source, const std::string& destination) {
  ConversionSettings settings;
  settings.sourcePath = source;
  settings.destinationPath = destination;
  settings.sourceKind = FileKindOfPath(source);
  settings.destinationKind = FileKindOfPath(destination);
  return settings;
}

}  // namespace convert_test
