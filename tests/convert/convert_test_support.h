#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion_settings.h"
#include "convert/status_display.h"
#include "frame/frm_frame_header.h"
#include "platform/message/message_box.h"

namespace convert_test {

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // Names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::filesystem::path path_;
};

class RecordingStatus : public StatusDisplay {
 public:
  void SetItemText(int id, const std::string& text) override { items.emplace_back(id, text); }
  // The last text set for `id`, none when never set.
  std::optional<std::string> Last(int id) const;
  std::vector<std::pair<int, std::string>> items;
};

// Collects the messages shown while it lives.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  std::vector<std::string> texts;
  std::vector<unsigned> types;

 private:
  MessageBoxHandler previous_;
};

struct FrmRecord {
  FrmFrameHeader header;
  std::vector<uint8_t> data;
};

// A RAW-8 record of width x height grey samples in file row order.
FrmRecord Raw8Record(int32_t width, int32_t height, const std::vector<uint8_t>& samples);
std::vector<uint8_t> FrmBytes(const std::vector<FrmRecord>& records);
std::vector<FrmFrameHeader> FrmHeaders(const std::vector<uint8_t>& bytes);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

using Bgr = std::array<uint8_t, 3>;
// A bottom-up 24-bit pixel array, pixel(x, memory row) giving each pixel.
std::vector<uint8_t> MakeBitmap(int32_t width, int32_t height,
                                const std::function<Bgr(int32_t x, int32_t row)>& pixel);

struct AviContent {
  int32_t width = 0;
  int32_t height = 0;  // biHeight as delivered
  uint32_t rate = 0;
  uint32_t scale = 0;
  int32_t start = 0;
  std::vector<std::vector<uint8_t>> frames;  // pixel arrays
};

// Writes one video stream of uncompressed frames through the AVI services.
void WriteAvi(const std::string& path, int32_t width, int32_t height,
              const std::vector<std::vector<uint8_t>>& frames, uint32_t start = 0,
              uint16_t bitCount = 24);
// Reads the first stream through the AVI services; none when it cannot.
std::optional<AviContent> ReadAvi(const std::string& path);

ConversionSettings Settings(const std::string& source, const std::string& destination);

// Whether `program` can be run from PATH.
bool HaveProgram(const std::string& program);
// Runs a shell command, giving its standard output; exit status in `status`.
std::string RunCommand(const std::string& command, int* status = nullptr);

}  // namespace convert_test
