// The writer's index: runs of equal frames cost no memory per frame, their
// idx1 entries follow from the run, and frames of changing sizes keep an
// entry each however many they are.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>

#include "frame/byte_order.h"
#include "platform/avi/avi_headers.h"
#include "platform/avi/avi_writer.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/avi/avi_test_support.h"
#include "tests/support/child_memory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;  // shadow memory and quarantine
#else
constexpr bool kMeasuresMemory = true;
#endif

// Write drives an AviWriter through one whole file, in the order Create, AddStream, SetFormat,
// WriteFrame for each size, Finish. All calls write to the same path, so a test has to read the
// file back before it calls Write again.
class AviWriterIndex : public AviTempDir {
 protected:
  // Writes frames of the given sizes; the writer's runs at the end.
  std::size_t Write(const std::vector<uint32_t>& sizes) {
    auto writer = AviWriter::Create(path.c_str());
    EXPECT_TRUE(writer);
    AviStreamHeader header;
    header.fccType = streamtypeVIDEO;
    header.scale = 1;
    header.rate = 30;
    EXPECT_TRUE(writer->AddStream(header, ""));
    const BITMAPINFOHEADER format = Format24(1, 1);
    EXPECT_TRUE(writer->SetFormat({reinterpret_cast<const uint8_t*>(&format), sizeof format}));
    // Three bytes are the largest size the tests pass. A larger one would make the span given to
    // WriteFrame reach past this buffer.
    std::vector<uint8_t> data(3);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // The bytes differ from one frame to the next, so the case of four 2-byte frames in one run
      // shows that runs do not depend on content.
      std::memset(data.data(), static_cast<int>(i), data.size());
      EXPECT_TRUE(writer->WriteFrame({data.data(), sizes[i]}, AVIIF_KEYFRAME));
    }
    const std::size_t runs = writer->IndexRuns();
    EXPECT_TRUE(writer->Finish());
    return runs;
  }

  const std::string path = PathOf("index.avi");
};

TEST_F(AviWriterIndex, EntriesFollowFromRunsOfEqualFrames) {
  const struct {
    const char* name;
    std::vector<uint32_t> sizes;
    std::size_t runs;
  } cases[] = {
      {"equal", {2, 2, 2, 2}, 1},
      {"odd sizes padded", {3, 3, 1}, 2},
      {"changing", {2, 1, 1, 3, 2}, 4},
  };
  // A run ends where the size changes: 2, 1, 1, 3, 2 makes the runs (2), (1, 1), (3) and (2),
  // hence 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Write(c.sizes), c.runs);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const std::size_t count = c.sizes.size();
    ASSERT_GE(bytes.size(), 8 + 16 * count);
    // The index is expected as the last chunk, so it is found from the end: for 3 frames its
    // entries are the last 48 bytes, with the identifier and the chunk size in the 8 bytes before.
    const uint8_t* index = bytes.data() + bytes.size() - 16 * count;
    ASSERT_EQ(LoadLe32(index - 8), kFourCcLegacyIndex);
    EXPECT_EQ(LoadLe32(index - 4), 16 * count);
    // Chunk offsets count from the 'movi' list type.
    uint32_t offset = 4;
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(LoadLe32(index + 16 * i), MakeFourCc('0', '0', 'd', 'b'));
      EXPECT_EQ(LoadLe32(index + 16 * i + 4), AVIIF_KEYFRAME);
      EXPECT_EQ(LoadLe32(index + 16 * i + 8), offset);
      EXPECT_EQ(LoadLe32(index + 16 * i + 12), c.sizes[i]);
      // Each chunk takes an 8-byte header and its data padded to an even length, while the entry
      // keeps the unpadded size. Sizes 3, 3, 1 give the offsets 4, 16 and 28.
      offset += 8 + c.sizes[i] + c.sizes[i] % 2;
    }
    EXPECT_EQ(ReadAvi(path).frames.size(), count);
  }
}

TEST_F(AviWriterIndex, FramesOfChangingSizesKeepAnEntryEachPastTwoToTheSixteen) {
  std::vector<uint32_t> sizes((std::size_t{1} << 17) + 1);
  // The sizes repeat 0, 2, 1, 0, 1, 2, so no two neighbours are equal and each of the 131073
  // frames starts a run of its own.
  for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = i % 3 == 0 ? 0 : 1 + i % 2;
  EXPECT_EQ(Write(sizes), sizes.size());
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const auto main = ParseMainHeader(std::span(bytes).subspan(32));
  ASSERT_TRUE(main);
  EXPECT_EQ(main->flags & kAvifHasIndex, kAvifHasIndex);
  EXPECT_EQ(main->totalFrames, sizes.size());
  const std::size_t count = sizes.size();
  const uint8_t* index = bytes.data() + bytes.size() - 16 * count;
  ASSERT_EQ(LoadLe32(index - 8), kFourCcLegacyIndex);
  uint32_t offset = 4;
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(LoadLe32(index + 16 * i + 8), offset) << i;
    ASSERT_EQ(LoadLe32(index + 16 * i + 12), sizes[i]) << i;
    offset += 8 + sizes[i] + sizes[i] % 2;
  }
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.frames.size(), sizes.size());
}

TEST_F(AviWriterIndex, AQuarterMillionFramesTakeNoMemoryForTheirIndex) {
  // The frames are written in a child process so that peakGrowth covers this work alone; the file
  // stays on disk for the parent to read.
  const torvex_test::ChildRun run = torvex_test::RunInChild([&] {
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) return 1;
    PAVISTREAM stream = nullptr;
    const AVISTREAMINFOA info = VideoStreamInfo(1, 1, 30000);
    const BITMAPINFOHEADER format = Format24(1, 1);
    if (AVIFileCreateStreamA(file, &stream, &info) != AVIERR_OK ||
        AVIStreamSetFormat(stream, 0, &format, sizeof format) != AVIERR_OK) {
      return 1;
    }
    const uint8_t frame[4] = {1, 2, 3, 0};
    for (int32_t i = 0; i < 250000; ++i) {
      // Every frame has the same size and flags, so one run describes them all. Kept one by one,
      // 250000 entries of 16 bytes would take 4000000 bytes, more than the 2 MiB allowed below.
      if (AVIStreamWrite(stream, i, 1, frame, 4, AVIIF_KEYFRAME, nullptr, nullptr) != AVIERR_OK) {
        return 1;
      }
    }
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    return 0;
  });
  EXPECT_EQ(run.exitCode, 0);
  if (kMeasuresMemory) {
    EXPECT_LT(run.peakGrowth, 2 << 20);
  }
  EXPECT_EQ(ReadAvi(path).frames.size(), 250000u);
}

TEST_F(AviWriterIndex, FourMillionUnequalFramesSpoolTheirIndexAndTakeBoundedMemory) {
  constexpr uint32_t kCount = uint32_t{1} << 22;  // 32 MiB of runs kept whole
  const torvex_test::ChildRun run = torvex_test::RunInChild([&] {
    auto writer = AviWriter::Create(path.c_str());
    AviStreamHeader header;
    header.fccType = streamtypeVIDEO;
    header.scale = 1;
    header.rate = 30;
    const BITMAPINFOHEADER format = Format24(1, 1);
    if (!writer || !writer->AddStream(header, "") ||
        !writer->SetFormat({reinterpret_cast<const uint8_t*>(&format), sizeof format})) {
      return 1;
    }
    const uint8_t frame[2] = {1, 2};
    for (uint32_t i = 0; i < kCount; ++i) {
      // The sizes alternate between 1 and 2, so no run grows past one frame.
      if (!writer->WriteFrame({frame, i % 2 + 1}, AVIIF_KEYFRAME)) return 1;
    }
    return writer->IndexRuns() == kCount && writer->Finish() ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  if (kMeasuresMemory) {
    EXPECT_LT(run.peakGrowth, 16 << 20);
  }
  // Every frame has its idx1 entry, in order.
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const uint8_t* index = bytes.data() + bytes.size() - 16 * uint64_t{kCount};
  ASSERT_EQ(LoadLe32(index - 8), kFourCcLegacyIndex);
  uint32_t offset = 4;
  for (uint32_t i = 0; i < kCount; ++i) {
    const uint32_t size = i % 2 + 1;
    ASSERT_EQ(LoadLe32(index + 16 * uint64_t{i} + 8), offset) << i;
    ASSERT_EQ(LoadLe32(index + 16 * uint64_t{i} + 12), size) << i;
    // Both sizes take 10 bytes in the file, 8 + 1 + 1 and 8 + 2, so the offsets run 4, 14, 24 and
    // only the size field tells the frames apart.
    offset += 8 + size + size % 2;
  }
  // No spool file is left beside the file.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                    std::filesystem::directory_iterator()),
      1);
}

}  // namespace
