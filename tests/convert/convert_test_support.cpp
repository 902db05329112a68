#include "convert_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "convert/file_kind.h"
#include "frame/bitmap24.h"
#include "platform/avi/avi_file_services.h"

namespace fs = std::filesystem;

namespace convert_test {

TempDir::TempDir() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("torvex-convert-") + std::to_string(::getpid()) + "-" +
                     (test ? std::string(test->test_suite_name()) + "." + test->name() : "");
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  path_ = fs::temp_directory_path() / name;
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> RecordingStatus::Last(int id) const {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->first == id) return it->second;
  }
  return std::nullopt;
}

MessageCapture::MessageCapture()
    : previous_(SetMessageBoxHandler([this](const std::string& text, unsigned type) {
        texts.push_back(text);
        types.push_back(type);
        return IDOK;
      })) {}

MessageCapture::~MessageCapture() { SetMessageBoxHandler(previous_); }

FrmRecord Raw8Record(int32_t width, int32_t height, const std::vector<uint8_t>& samples) {
  FrmRecord record;
  record.header.width = width;
  record.header.height = height;
  record.header.bitDepth = 8;
  record.header.pictureType = 2;
  record.header.dataSize = static_cast<uint32_t>(samples.size());
  record.data = samples;
  return record;
}

std::vector<uint8_t> FrmBytes(const std::vector<FrmRecord>& records) {
  std::vector<uint8_t> bytes;
  for (const FrmRecord& record : records) {
    const FrmHeaderBytes header = SerializeFrmHeader(record.header);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), record.data.begin(), record.data.end());
  }
  return bytes;
}

std::vector<FrmFrameHeader> FrmHeaders(const std::vector<uint8_t>& bytes) {
  std::vector<FrmFrameHeader> headers;
  std::size_t at = 0;
  while (at + kFrmHeaderSize <= bytes.size()) {
    FrmHeaderBytes header;
    std::memcpy(header.data(), bytes.data() + at, kFrmHeaderSize);
    headers.push_back(ParseFrmHeader(header));
    at += kFrmHeaderSize + headers.back().dataSize;
  }
  return headers;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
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

bool HaveProgram(const std::string& program) {
  int status = 0;
  RunCommand("command -v " + program + " >/dev/null 2>&1", &status);
  return status == 0;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int result = ::pclose(pipe);
  if (status) *status = result;
  return output;
}

}  // namespace convert_test
