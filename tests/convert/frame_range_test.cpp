/*
 * Converts small takes in both directions with a frame range set and checks which frames come out.
 * Going to AVI, sample values tell the source record of each frame; going to FRM, the frame
 * numbers in the written headers do. A range that cannot be met must give a single kFrameRange
 * failure and leave no destination.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
#include "frame/bitmap24.h"
#include "frame/frm_picture_selection.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/file_bytes.h"

using namespace convert_test;

namespace {

using Measure = FrameRange::Measure;

// Record i of 4 x 2 RAW-8 samples starting at 10 i, numbered 100 + i; an
// empty record (no frame) after the second.
std::vector<FrmRecord> NumberedRecords(int count) {
  std::vector<FrmRecord> records;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> samples(8);
    // The first sample identifies the record only up to i = 25; at 26 the cast wraps 260 to 4.
    std::iota(samples.begin(), samples.end(), static_cast<uint8_t>(10 * i));
    records.push_back(Raw8Record(4, 2, samples));
    records.back().header.frameNumber = 100 + i;
    if (i == 1) records.push_back(Raw8Record(4, 2, {}));
  }
  return records;
}

// The first FRM row's first sample of each AVI frame (flip on: the top line).
std::vector<int> FirstSamples(const AviContent& avi) {
  std::vector<int> samples;
  // Frames have two rows, so one stride in is the start of the second stored row.
  for (const std::vector<uint8_t>& frame : avi.frames) samples.push_back(frame[Bitmap24Stride(4)]);
  return samples;
}

struct FrmRangeCase {
  FrameRange range;
  std::vector<int> firstSamples;  // none: refused
};

}  // namespace

TEST(FrameRangeTest, FrmToAviTakesThePositionsOrTheNumbersAskedFor) {
  // Both ends are inclusive. A position range must lie wholly within the take: 4-6 is refused
  // because the last position is 5. A number range needs only some frame inside it: 101-103 gives
  // the frames 101 and 102.
  const FrmRangeCase cases[] = {
      {{Measure::kPosition, 0, 0}, {0}},
      {{Measure::kPosition, 1, 2}, {10, 20}},  // the empty record is no position
      {{Measure::kPosition, 3, std::nullopt}, {30, 40, 50}},
      {{Measure::kPosition, 5, 5}, {50}},
      {{Measure::kPosition, 6, std::nullopt}, {}},
      {{Measure::kPosition, 4, 6}, {}},
      {{Measure::kFrameNumber, 101, 103}, {10, 20}},
      {{Measure::kFrameNumber, 104, std::nullopt}, {30, 40, 50}},
      {{Measure::kFrameNumber, 0, 99}, {}},
      {{Measure::kFrameNumber, 107, std::nullopt}, {}},
  };
  TempDir dir;
  const std::string source = dir.Path("take.frm");
  // Six frames make seven records, the empty one at index 2. Index 4 is therefore the fourth
  // frame, and raising the numbers from there gives 100, 101, 102, 104, 105, 106.
  std::vector<FrmRecord> records = NumberedRecords(6);
  // Number 103 is missing: the fourth frame is 104.
  for (std::size_t i = 4; i < records.size(); ++i) ++records[i].header.frameNumber;
  WriteBytes(source, FrmBytes(records));
  int run = 0;
  for (const FrmRangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.first) + "-" +
                 (c.range.last ? std::to_string(*c.range.last) : "") +
                 (c.range.measure == Measure::kFrameNumber ? " by number" : " by position"));
    // A new name for each case, so an earlier case's output cannot upset the check that a refused
    // run leaves no file.
    const std::string destination = dir.Path("out" + std::to_string(run++) + ".avi");
    FrmToAviJob job = FrmJob(source, destination);
    job.pictureType = PictureType::kRaw8;
    job.range = c.range;
    RecordingStatus status;
    const RunResult result = ConvertFrmToAvi(job, status);
    if (c.firstSamples.empty()) {
      ASSERT_EQ(result.failures.size(), 1u);
      EXPECT_EQ(result.failures[0].what, RunMessage::kFrameRange);
      EXPECT_FALSE(result.failures[0].cause.empty());
      EXPECT_FALSE(std::filesystem::exists(destination));
      continue;
    }
    ASSERT_TRUE(result.Finished());
    // The total shown counts the frames of the range, not those of the source.
    EXPECT_EQ(status.Last(kStatusTotal), std::to_string(c.firstSamples.size()));
    const std::optional<AviContent> avi = ReadAvi(destination);
    ASSERT_TRUE(avi);
    EXPECT_EQ(FirstSamples(*avi), c.firstSamples);
  }
}

TEST(FrameRangeTest, AviToFrmRecordsKeepTheStreamPositions) {
  TempDir dir;
  const std::string source = dir.Path("take.avi");
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t i = 0; i < 5; ++i) {
    frames.push_back(MakeBitmap(4, 2, [i](int32_t, int32_t) { return Bgr{i, i, i}; }));
  }
  WriteAvi(source, 4, 2, frames, 7);
  // Record numbers are 7 plus the stream position, so positions 1-3 give 8, 9, 10. The last case
  // is refused although records numbered 7 and 8 could be written: this direction takes no range
  // by frame number.
  const struct {
    FrameRange range;
    std::vector<int32_t> numbers;  // none: refused
  } cases[] = {
      {{Measure::kPosition, 0, 0}, {7}},
      {{Measure::kPosition, 1, 3}, {8, 9, 10}},
      {{Measure::kPosition, 4, std::nullopt}, {11}},
      {{Measure::kPosition, 5, std::nullopt}, {}},
      {{Measure::kPosition, 3, 5}, {}},
      {{Measure::kFrameNumber, 7, 8}, {}},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(run);
    const std::string destination = dir.Path("out" + std::to_string(run++) + ".frm");
    AviToFrmJob job = AviJob(source, destination);
    job.range = c.range;
    RecordingStatus status;
    const RunResult result = ConvertAviToFrm(job, status);
    if (c.numbers.empty()) {
      ASSERT_EQ(result.failures.size(), 1u);
      EXPECT_EQ(result.failures[0].what, RunMessage::kFrameRange);
      EXPECT_FALSE(std::filesystem::exists(destination));
      continue;
    }
    ASSERT_TRUE(result.Finished());
    std::vector<int32_t> numbers;
    for (const FrmFrameHeader& header : FrmHeaders(ReadBytes(destination))) {
      numbers.push_back(header.frameNumber);
    }
    // Comparing whole vectors also catches a missing, extra or reordered record.
    EXPECT_EQ(numbers, c.numbers);
  }
}
