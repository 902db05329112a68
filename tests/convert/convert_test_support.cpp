/*
 * Makes the inputs of the conversion tests and reads the results back. Pixel arrays become AVI
 * files through the AVI services, a finished file can have its header patched in place, and what a
 * run reported is filtered down to its own messages. The job builders set the paths and the
 * picture type, so everything else stays at the job's defaults.
 */
#include "tests/convert/convert_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frame/bitmap24.h"
#include "frame/byte_order.h"
#include "platform/avi/avi_file_services.h"
#include "tests/support/avi_files.h"
#include "tests/support/avi_stream_format.h"

namespace convert_test {

std::optional<std::string> RecordingStatus::Last(int id) const {
  // Each setting is kept in order, so the search runs from the back: after (7, "a") and (7, "b")
  // the answer for 7 is "b".
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->first == id) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> RecordingStatus::Messages() const {
  std::vector<std::string> messages;
  for (const RunFailure& failure : failures) {
    if (failure.what != RunMessage::kFileReport && failure.what != RunMessage::kMemoryReport) {
      messages.push_back(RunFailureText(failure));
    }
  }
  return messages;
}

std::vector<uint8_t> MakeBitmap(int32_t width, int32_t height,
                                const std::function<Bgr(int32_t x, int32_t row)>& pixel) {
  const std::size_t stride = Bitmap24Stride(width);
  std::vector<uint8_t> bitmap(stride * static_cast<std::size_t>(height), 0);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t x = 0; x < width; ++x) {
      const Bgr bgr = pixel(x, row);
      // Pixel (2, 1) lands at stride + 6; bytes of a row past 3 * width keep the 0 of the initial
      // fill.
      std::memcpy(bitmap.data() + row * stride + 3 * x, bgr.data(), 3);
    }
  }
  return bitmap;
}

void WriteAvi(const std::string& path, int32_t width, int32_t height,
              const std::vector<std::vector<uint8_t>>& frames, uint32_t start, uint16_t bitCount) {
  // A negative height (top-down rows) reaches the format as it is, while the stream info takes its
  // absolute value.
  AVISTREAMINFOA info = torvex_test::VideoStreamInfo(width, std::abs(height), 25000);
  info.dwStart = start;
  ASSERT_TRUE(
      torvex_test::WriteAvi(path, info, torvex_test::DibFormat(width, height, bitCount), frames));
}

void SetStreamHeaderLength(const std::string& path, uint32_t length) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string_view id = "strh";
  const auto strh = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
  // 8 bytes of chunk id and size, then the header up to the end of dwLength, which sits at offset
  // 32. Without a match the distance is 0, so this also stops the dereference below.
  ASSERT_GE(bytes.end() - strh, 8 + 36);
  StoreLe32(&*strh + 8 + 32, length);
  WriteBytes(path, bytes);
}

std::optional<AviContent> ReadAvi(const std::string& path) {
  torvex_test::ReadBack back = torvex_test::ReadAvi(path, 0);
  if (!back.ok) return std::nullopt;
  return AviContent{back.header.biWidth, back.header.biHeight, back.info.dwRate,
                    back.info.dwScale,   back.start,           std::move(back.frames)};
}

FrmToAviJob FrmJob(const std::string& source, const std::string& destination) {
  FrmToAviJob job;
  job.source = source;
  job.destination = destination;
  job.pictureType = PictureType::kUyvy8;
  return job;
}

AviToFrmJob AviJob(const std::string& source, const std::string& destination) {
  AviToFrmJob job;
  job.source = source;
  job.destination = destination;
  job.pictureType = PictureType::kUyvy8;
  return job;
}

}  // namespace convert_test
