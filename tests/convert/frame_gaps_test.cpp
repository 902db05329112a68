// Dropped frames across both directions: frame numbers that skip ahead
// become empty chunks, so the AVI keeps the capture's timing, and empty
// chunks become skipped record numbers on the way back.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numeric>

#include "convert/avi_output_names.h"
#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "frame/bitmap24.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

// 10 11 17 18 lose five frames; 3 goes back and 900000 jumps past any gap.
const std::vector<int32_t> kNumbers{10, 11, 17, 18, 3, 4, 900000, 900001};

// Records of 4 x 2 RAW-8 samples, record i starting at 10 i.
std::vector<FrmRecord> Capture(const std::vector<int32_t>& numbers) {
  std::vector<FrmRecord> records;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::vector<uint8_t> samples(8);
    std::iota(samples.begin(), samples.end(), static_cast<uint8_t>(10 * i));
    records.push_back(Raw8Record(4, 2, samples));
    records.back().header.frameNumber = numbers[i];
  }
  return records;
}

// The first FRM row's first sample of each AVI frame (flip on: the top line).
std::vector<int> FirstSamples(const AviContent& avi) {
  std::vector<int> samples;
  for (const std::vector<uint8_t>& frame : avi.frames) samples.push_back(frame[Bitmap24Stride(4)]);
  return samples;
}

// What ffprobe reads of every frame: its time stamp, one a line.
std::string ProbedTimes(const std::string& path) {
  return RunCommand("ffprobe -v error -select_streams v -show_entries frame=pts -of csv=p=0 " +
                    Quote(path) + " 2>&1");
}

class FrameGapsTest : public testing::Test {
 protected:
  void SetUp() override { WriteBytes(source_, FrmBytes(Capture(kNumbers))); }

  RunResult ToAvi(const std::string& source, const std::string& destination, bool fill,
                  std::optional<FrameRange> range = std::nullopt, uint64_t byteLimit = 0) {
    FrmToAviJob job = FrmJob(source, destination);
    job.pictureType = PictureType::kRaw8;
    job.fillGaps = fill;
    job.range = range;
    if (byteLimit > 0) job.fileByteLimit = byteLimit;
    RecordingStatus status;
    return ConvertFrmToAvi(job, status);
  }

  TempDir dir_;
  const std::string source_ = dir_.Path("take.frm");
};

}  // namespace

TEST_F(FrameGapsTest, MissingFrameNumbersBecomeEmptyChunksThatKeepTheTiming) {
  const std::string avi = dir_.Path("take.avi");
  const RunResult result = ToAvi(source_, avi, true);
  ASSERT_TRUE(result.Finished());
  ASSERT_EQ(result.outputs.size(), 1u);
  EXPECT_EQ(result.outputs[0].frames, 13u);
  EXPECT_EQ(result.outputs[0].emptyFrames, 5u);
  const RunGaps& gaps = result.gaps;
  EXPECT_EQ(gaps.count, 1u);
  EXPECT_EQ(gaps.missing, 5u);
  EXPECT_EQ(gaps.largest, 5u);
  EXPECT_EQ(gaps.first, 12);
  EXPECT_EQ(gaps.last, 12);
  EXPECT_TRUE(gaps.kept);
  // Records 4 (3 after 18) and 6 (900000 after 4) break the numbering.
  EXPECT_EQ(result.numberBreaks.count, 2u);
  EXPECT_EQ(result.numberBreaks.first, 4);
  EXPECT_EQ(result.numberBreaks.last, 6);

  // Our reader shows the frame before at every empty chunk.
  const std::optional<AviContent> read = ReadAvi(avi);
  ASSERT_TRUE(read);
  EXPECT_EQ(FirstSamples(*read),
            (std::vector<int>{0, 10, 10, 10, 10, 10, 10, 20, 30, 40, 50, 60, 70}));
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  // Frame times follow the numbers up to the first break; 13 frames at 30
  // a second last 13/30 s.
  EXPECT_EQ(ProbedTimes(avi), "0\n1\n7\n8\n9\n10\n11\n12\n");
  EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=nb_frames,duration -of csv=p=0 " +
                       Quote(avi) + " 2>&1"),
            "0.433333,13\n");
}

TEST_F(FrameGapsTest, LosslessFramesKeepTheTimingToo) {
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  for (const LosslessCoding coding : {LosslessCoding::kUncompressed, LosslessCoding::kFfv1}) {
    const std::string avi = dir_.Path(coding == LosslessCoding::kFfv1 ? "ffv1.avi" : "y800.avi");
    FrmToAviJob job = FrmJob(source_, avi);
    job.pictureType = PictureType::kRaw8;
    job.lossless = coding;
    job.fillGaps = true;
    RecordingStatus status;
    const RunResult result = ConvertFrmToAvi(job, status);
    ASSERT_TRUE(result.Finished()) << avi;
    EXPECT_EQ(result.outputs[0].emptyFrames, 5u) << avi;
    EXPECT_EQ(ProbedTimes(avi), "0\n1\n7\n8\n9\n10\n11\n12\n") << avi;
  }
}

TEST_F(FrameGapsTest, PackedFramesAreTheFileOfACaptureWithoutGaps) {
  std::vector<int32_t> consecutive(kNumbers.size());
  std::iota(consecutive.begin(), consecutive.end(), 0);
  WriteBytes(dir_.Path("consecutive.frm"), FrmBytes(Capture(consecutive)));
  ASSERT_TRUE(ToAvi(dir_.Path("consecutive.frm"), dir_.Path("consecutive.avi"), true).Finished());
  const RunResult packed = ToAvi(source_, dir_.Path("packed.avi"), false);
  ASSERT_TRUE(packed.Finished());
  EXPECT_EQ(ReadBytes(dir_.Path("packed.avi")), ReadBytes(dir_.Path("consecutive.avi")));
  EXPECT_EQ(packed.outputs[0].emptyFrames, 0u);
  // The gaps are reported all the same.
  EXPECT_EQ(packed.gaps.count, 1u);
  EXPECT_EQ(packed.gaps.missing, 5u);
  EXPECT_FALSE(packed.gaps.kept);
  EXPECT_EQ(packed.numberBreaks.count, 2u);
}

TEST_F(FrameGapsTest, ARangeFillsTheGapsBetweenItsOwnFrames) {
  using Measure = FrameRange::Measure;
  struct Case {
    FrameRange range;
    std::vector<int> firstSamples;
    uint64_t gaps;
  } const cases[] = {
      // Positions 1-3: numbers 11, 17 and 18.
      {{Measure::kPosition, 1, 3}, {10, 10, 10, 10, 10, 10, 20, 30}, 1},
      // Numbers 12-17: only 17, nothing before it.
      {{Measure::kFrameNumber, 12, 17}, {20}, 0},
      {{Measure::kFrameNumber, 11, 17}, {10, 10, 10, 10, 10, 10, 20}, 1},
      // 17, 18, then a break to 900000: nothing filled.
      {{Measure::kFrameNumber, 15, std::nullopt}, {20, 30, 60, 70}, 0},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(run);
    const std::string avi = dir_.Path("range" + std::to_string(run++) + ".avi");
    const RunResult result = ToAvi(source_, avi, true, c.range);
    ASSERT_TRUE(result.Finished());
    EXPECT_EQ(result.gaps.count, c.gaps);
    const std::optional<AviContent> read = ReadAvi(avi);
    ASSERT_TRUE(read);
    EXPECT_EQ(FirstSamples(*read), c.firstSamples);
  }
}

TEST_F(FrameGapsTest, ASplitKeepsEachFramesEmptyChunksInItsFile) {
  // 4 x 2: 48 bytes a frame with its chunk header and index entry, 24 an
  // empty chunk; 200 bytes of room a file besides the headers, four frames.
  const uint64_t limit = 65536 + 200;
  const std::string avi = dir_.Path("split.avi");
  const RunResult result = ToAvi(source_, avi, true, std::nullopt, limit);
  ASSERT_TRUE(result.Finished());
  const std::vector<std::vector<int>> files{
      {0}, {10, 10, 10, 10, 10, 10}, {20, 30, 40, 50}, {60, 70}};
  ASSERT_EQ(result.outputs.size(), files.size());
  for (uint32_t index = 0; index < files.size(); ++index) {
    const std::string name = AviOutputName(avi, static_cast<uint32_t>(files.size()), index);
    EXPECT_EQ(result.outputs[index].path, name);
    EXPECT_LE(std::filesystem::file_size(name), limit) << name;
    const std::optional<AviContent> read = ReadAvi(name);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(FirstSamples(*read), files[index]) << name;
  }
}

TEST_F(FrameGapsTest, EmptyChunksGiveNoRecordSoTheRecordNumbersSkipThem) {
  const std::string avi = dir_.Path("take.avi");
  ASSERT_TRUE(ToAvi(source_, avi, true).Finished());
  std::map<bool, std::vector<uint8_t>> written;
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skipped" : "a record each");
    const std::string frm = dir_.Path(skip ? "skipped.frm" : "each.frm");
    AviToFrmJob job = AviJob(avi, frm);
    job.pictureType = PictureType::kRaw8;
    job.skipEmptyChunks = skip;
    RecordingStatus status;
    const RunResult result = ConvertAviToFrm(job, status);
    ASSERT_TRUE(result.Finished());
    EXPECT_EQ(result.gaps.count, 1u);
    EXPECT_EQ(result.gaps.missing, 5u);
    EXPECT_EQ(result.gaps.first, 2);
    EXPECT_EQ(result.gaps.kept, skip);
    written[skip] = ReadBytes(frm);
    std::vector<int32_t> numbers;
    for (const FrmFrameHeader& header : FrmHeaders(written[skip])) {
      numbers.push_back(header.frameNumber);
    }
    std::vector<int32_t> expected(13);
    std::iota(expected.begin(), expected.end(), 0);
    if (skip) expected = {0, 1, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(numbers, expected);
  }
  // The records written are those of the frames' own positions.
  const std::size_t record = written[true].size() / 8;
  ASSERT_EQ(written[false].size(), 13 * record);
  for (const std::size_t kept : {0, 1, 7, 12}) {
    const std::size_t at = kept < 2 ? kept : kept - 5;
    EXPECT_TRUE(std::equal(written[true].begin() + at * record,
                           written[true].begin() + (at + 1) * record,
                           written[false].begin() + kept * record))
        << kept;
  }
}
