/*
 * Makes chosen AVI calls fail on purpose and checks that the failure lands on the chosen call
 * alone. A fault names an operation and the number of its calls that pass first, and it is spent
 * once it has struck. FirstFailure writes a file, reads it back and reports the first operation
 * that failed, which the last test compares with the fault it set. Faults are held outside the
 * fixture, so they have to be cleared between tests.
 */
#include "platform/avi/avi_fault_injection.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/avi/avi_file_services.h"
#include "tests/avi/avi_test_support.h"

namespace {

class AviFaultInjection : public AviTempDir {
 protected:
  // A fault that was set but never reached would otherwise strike a call in a later test.
  void TearDown() override {
    ClearAviFaults();
    AviTempDir::TearDown();
  }
};

TEST_F(AviFaultInjection, TheChosenStreamWriteFailsAndTheFileKeepsTheFramesBefore) {
  const auto frame = PatternFrame24(8, 4, 3);
  const std::string path = PathOf("fault.avi");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info = VideoStreamInfo(8, 4, 30000);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
  const BITMAPINFOHEADER format = Format24(8, 4);
  ASSERT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof(format)), AVIERR_OK);
  // Calls count from 0, so 1 lets the first write pass and fails the second.
  InjectAviFault(AviOperation::kStreamWrite, 1);
  const auto write = [&](int32_t position) {
    return AVIStreamWrite(stream, position, 1, frame.data(), static_cast<int32_t>(frame.size()),
                          AVIIF_KEYFRAME, nullptr, nullptr);
  };
  EXPECT_EQ(write(0), AVIERR_OK);
  EXPECT_NE(write(1), AVIERR_OK);
  // Position 1 is still free after the failed write, so the retry fills it and the file ends with
  // two frames.
  EXPECT_EQ(write(1), AVIERR_OK);  // only the chosen call fails
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.frames.size(), 2u);
}

// Performs every operation once, writing and then reading a file; the first
// operation that fails, if any.
std::optional<AviOperation> FirstFailure(const std::string& path) {
  const auto frame = PatternFrame24(8, 4, 3);
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  if (AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
    return AviOperation::kFileOpen;
  }
  // The chain stops at the first failure but falls through to the releases, so a failed pass
  // leaves no file open for the next one.
  std::optional<AviOperation> failed;
  AVISTREAMINFOA info = VideoStreamInfo(8, 4, 30000);
  const BITMAPINFOHEADER format = Format24(8, 4);
  if (AVIFileCreateStreamA(file, &stream, &info) != AVIERR_OK) {
    failed = AviOperation::kCreateStream;
  } else if (AVIStreamSetFormat(stream, 0, &format, sizeof(format)) != AVIERR_OK) {
    failed = AviOperation::kSetFormat;
  } else if (AVIStreamWrite(stream, 0, 1, frame.data(), static_cast<int32_t>(frame.size()),
                            AVIIF_KEYFRAME, nullptr, nullptr) != AVIERR_OK) {
    failed = AviOperation::kStreamWrite;
  }
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  // If the read half fails before it gets a stream, the release at its end would otherwise meet
  // the pointer already released here.
  stream = nullptr;
  if (failed) return failed;

  if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK) {
    return AviOperation::kFileOpen;
  }
  AVIFILEINFOA fileInfo;
  PGETFRAME decoder = nullptr;
  if (AVIFileInfoA(file, &fileInfo, sizeof(fileInfo)) != AVIERR_OK) {
    failed = AviOperation::kFileInfo;
  } else if (AVIFileGetStream(file, &stream, 0, 0) != AVIERR_OK) {
    failed = AviOperation::kGetStream;
  } else if (AVIStreamInfoA(stream, &info, sizeof(info)) != AVIERR_OK) {
    failed = AviOperation::kStreamInfo;
  } else if ((decoder = AVIStreamGetFrameOpen(stream, nullptr)) == nullptr) {
    failed = AviOperation::kGetFrameOpen;
  } else if (AVIStreamGetFrame(decoder, 0) == nullptr) {
    failed = AviOperation::kGetFrame;
  }
  // A decoder that opened is closed even when its frame failed. A failing close is reported only
  // if nothing failed before it.
  if (decoder != nullptr && AVIStreamGetFrameClose(decoder) != AVIERR_OK && !failed) {
    failed = AviOperation::kGetFrameClose;
  }
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  return failed;
}

TEST_F(AviFaultInjection, EveryOperationCanBeMadeToFail) {
  const std::string path = PathOf("exercise.avi");
  // A pass without faults comes first, so that later failures can be put down to the injected
  // ones.
  ASSERT_EQ(FirstFailure(path), std::nullopt);
  for (AviOperation operation :
       {AviOperation::kFileOpen, AviOperation::kFileInfo, AviOperation::kGetStream,
        AviOperation::kStreamInfo, AviOperation::kCreateStream, AviOperation::kSetFormat,
        AviOperation::kStreamWrite, AviOperation::kGetFrameOpen, AviOperation::kGetFrame,
        AviOperation::kGetFrameClose}) {
    InjectAviFault(operation, 0);
    EXPECT_EQ(FirstFailure(path), operation) << static_cast<int>(operation);
    // The second pass shows that the fault is spent and does not strike again.
    EXPECT_EQ(FirstFailure(path), std::nullopt) << static_cast<int>(operation);
  }
  // The second open of a run (the read) is the one chosen here.
  InjectAviFault(AviOperation::kFileOpen, 1);
  // Open 0 creates the file and open 1 reads it. FirstFailure gives the same answer for both.
  EXPECT_EQ(FirstFailure(path), AviOperation::kFileOpen);
  InjectAviFault(AviOperation::kGetFrame, 0);
  ClearAviFaults();
  EXPECT_EQ(FirstFailure(path), std::nullopt);
}

}  // namespace
