#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/run_jobs.h"
#include "convert/run_result.h"
#include "res/resource_ids.h"
#include "tests/support/file_bytes.h"
#include "tests/support/frm_records.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "ui/status_item_texts.h"

namespace convert_test {

using torvex_test::FrmBytes;
using torvex_test::FrmHeaders;
using torvex_test::FrmRecord;
using torvex_test::HaveProgram;
using torvex_test::Quote;
using torvex_test::Raw8Record;
using torvex_test::ReadBytes;
using torvex_test::RunCommand;
using torvex_test::TempDir;
using torvex_test::WriteBytes;

// What a run tells its observer: the item texts the main dialog would show,
// in the order they are set, the warnings and the failures; the stop
// request and the approvals are answered as the test sets them.
class RecordingStatus : public StatusItemTexts {
 public:
  // The last text set for `id`, none when never set.
  std::optional<std::string> Last(int id) const;
  // The run's own messages among the failures heard, in order: those the
  // dialog shows in its boxes (the framework's reports are the framework's).
  std::vector<std::string> Messages() const;

  bool StopRequested() override { return stopRequested && stopRequested(); }
  bool ApproveOutput(const std::string& path) override {
    return !approveOutput || approveOutput(path);
  }
  bool ApproveSize(const std::string& path, uint64_t bytes) override {
    return !approveSize || approveSize(path, bytes);
  }
  void Warned(const RunWarning& warning) override { warnings.push_back(warning); }
  void Failed(const RunFailure& failure) override {
    failures.push_back(failure);
    if (onFailed) onFailed();
  }

  std::vector<std::pair<int, std::string>> items;
  std::vector<RunWarning> warnings;
  std::vector<RunFailure> failures;
  std::function<bool()> stopRequested;
  std::function<bool(const std::string&)> approveOutput;
  std::function<bool(const std::string&, uint64_t)> approveSize;
  // Runs when a failure is heard.
  std::function<void()> onFailed;

 protected:
  void SetItemText(int id, const std::string& text) override { items.emplace_back(id, text); }
};

using Bgr = std::array<uint8_t, 3>;
// A bottom-up 24-bit pixel array, pixel(x, memory row) giving each pixel.
std::vector<uint8_t> MakeBitmap(int32_t width, int32_t height,
                                const std::function<Bgr(int32_t x, int32_t row)>& pixel);

struct AviContent {
  int32_t width = 0;
  int32_t height = 0;  // biHeight as delivered
  uint32_t rate = 0;
  uint32_t scale = 0;
  int64_t start = 0;
  std::vector<std::vector<uint8_t>> frames;  // pixel arrays
};

// Writes one video stream of uncompressed frames through the AVI services.
void WriteAvi(const std::string& path, int32_t width, int32_t height,
              const std::vector<std::vector<uint8_t>>& frames, uint32_t start = 0,
              uint16_t bitCount = 24);
// Sets the dwLength of the first stream header of the file, whatever its
// index holds.
void SetStreamHeaderLength(const std::string& path, uint32_t length);
// Reads the first stream through the AVI services; none when it cannot.
std::optional<AviContent> ReadAvi(const std::string& path);

// The jobs of the dialog's defaults: flip, 30 frames per second, UYVY-8.
FrmToAviJob FrmJob(const std::string& source, const std::string& destination);
AviToFrmJob AviJob(const std::string& source, const std::string& destination);

}  // namespace convert_test
