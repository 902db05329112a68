/*
 * Builds the capture files the viewer tests open. PatternRecord makes one record whose header and
 * data agree in size, and GappedCapture joins seven of them into file bytes with faults placed at
 * known records. OpenWalked opens such a file and returns once its walk is done.
 */
#include "tests/viewer/viewer_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frame/picture_type.h"

namespace torvex_test {

FrmRecord PatternRecord(int32_t type, int32_t width, int32_t height, int32_t frameNumber,
                        uint8_t seed) {
  FrmRecord record;
  record.header.width = width;
  record.header.height = height;
  record.header.pictureType = type;
  record.header.frameNumber = frameNumber;
  const uint64_t bytes = PictureBytesNeeded(type, width, height);
  record.data.resize(bytes);
  for (std::size_t i = 0; i < bytes; ++i) record.data[i] = static_cast<uint8_t>(seed + 37 * i);
  record.header.dataSize = static_cast<uint32_t>(bytes);
  return record;
}

std::vector<uint8_t> GappedCapture() {
  std::vector<FrmRecord> records = {
      PatternRecord(0, 4, 2, 10, 1),  PatternRecord(0, 4, 2, 11, 2),
      PatternRecord(0, 4, 2, 12, 3),  PatternRecord(0, 4, 2, 15, 4),
      PatternRecord(6, 6, 3, 16, 5),  PatternRecord(1, 6, 3, 17, 6),
      PatternRecord(2, 6, 3, 18, 7),
  };
  // Only the data shrinks: header.dataSize keeps the full count, so the header promises more than
  // the 10 bytes that follow it.
  records.back().data.resize(10);
  return FrmBytes(records);
}

std::unique_ptr<Capture> OpenWalked(const std::string& path) {
  std::string failure;
  std::unique_ptr<Capture> capture = Capture::Open(path, &failure);
  EXPECT_TRUE(capture) << failure;
  // EXPECT_TRUE does not leave the function, so null goes back to the caller.
  if (!capture) return nullptr;
  while (!capture->WalkDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return capture;
}

}  // namespace torvex_test
