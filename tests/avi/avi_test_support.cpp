#include "tests/avi/avi_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

void AviTempDir::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      "torvex-avi-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  dir_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

void AviTempDir::TearDown() { std::filesystem::remove_all(dir_); }

int AviTempDir::Run(const std::string& command, std::string* output, std::string* errors) const {
  const std::string out = PathOf("command.out");
  const std::string err = PathOf("command.err");
  const int status = std::system((command + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  const auto outBytes = ReadWholeFile(out);
  const auto errBytes = ReadWholeFile(err);
  if (output != nullptr) output->assign(outBytes.begin(), outBytes.end());
  if (errors != nullptr) errors->assign(errBytes.begin(), errBytes.end());
  return status;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::size_t Stride24(int width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }

std::vector<uint8_t> ToTopDownTight(const std::vector<uint8_t>& dib, int width, int height) {
  std::vector<uint8_t> raw;
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = dib.data() + y * Stride24(width);
    raw.insert(raw.end(), row, row + 3 * width);
  }
  return raw;
}

std::vector<uint8_t> PatternFrame24(int width, int height, uint32_t seed) {
  std::vector<uint8_t> frame(Stride24(width) * height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 3 * width; ++x) {
      frame[y * Stride24(width) + x] = static_cast<uint8_t>(random());
    }
  }
  return frame;
}

AVISTREAMINFOA VideoStreamInfo(int width, int height, uint32_t rateMilli) {
  AVISTREAMINFOA info;
  info.fccType = streamtypeVIDEO;
  info.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
  info.dwScale = 1000;
  info.dwRate = rateMilli;
  info.dwQuality = 0xFFFFFFFF;
  info.rcFrame = {0, 0, width, height};
  std::strcpy(info.szName, "Video #1");
  return info;
}

BITMAPINFOHEADER Format24(int width, int height) {
  BITMAPINFOHEADER format;
  format.biSize = 40;
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = static_cast<uint32_t>(Stride24(width) * height);
  return format;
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

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
