/*
 * Checks how a conversion to AVI is divided among files. PlanAviSplit turns picture size, frame
 * total and byte limit into frames per file and a file count, PlanAviParts takes that plan and the
 * gaps in the frame numbers to settle what each file holds, and AviOutputName gives each file its
 * name. One test runs ConvertFrmToAvi with a lowered limit and measures the written files against
 * the plan; the others compare worked values.
 */
#include "convert/avi_split_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "convert/avi_output_names.h"
#include "convert/frm_to_avi.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

TEST(PlanAviSplit, FramesPerFileAndFileCount) {
  struct Case {
    int32_t width, height;
    uint32_t total;
    uint32_t framesPerFile, fileCount;
  } const cases[] = {
      {640, 480, 1, 1, 1},
      {640, 480, 2329, 2329, 1},
      {640, 480, 2330, 2329, 2},
      {640, 480, 5000, 2329, 3},
      // 0x7FFFFFFF / 3 - 1 frames of 1 x 1 (715827881) would pass 2 GB
      // with 4-byte rows, 8-byte chunk headers and 16-byte index entries.
      {1, 1, 0xFFFFFFFF, 76693503, 57},
      {5, 1, 0xFFFFFFFF, 53685452, 81},
      // The largest frame there is: 512 MiB of 24-bit bytes.
      {static_cast<int32_t>(kMaxFrameBytes / 3), 1, 3, 3, 1},
  };
  // The total caps the frames per file, and the file count rounds up: 5000 frames at 2329 a file
  // need 3 files. For 1 x 1 a frame takes 4 + 8 + 16 = 28 bytes, and 76693503 of them with 65536
  // bytes for the rest come to 2147483620, 27 below 0x7FFFFFFF, so one more would not fit.
  for (const Case& c : cases) {
    const std::optional<AviSplitPlan> plan = PlanAviSplit(c.width, c.height, c.total);
    ASSERT_TRUE(plan) << c.width << "x" << c.height;
    EXPECT_EQ(plan->framesPerFile, c.framesPerFile) << c.width << "x" << c.height;
    EXPECT_EQ(plan->fileCount, c.fileCount) << c.width << "x" << c.height;
  }
}

// The files a split conversion writes, headers, chunks and index included,
// stay within the limit, each holding the planned frames.
TEST(PlanAviSplit, WrittenFilesStayWithinTheLimit) {
  const struct {
    int32_t width, height;
    uint32_t total;
    uint64_t limit;
  } cases[] = {
      {8, 6, 5, 65536 + 2 * 168},
      {5, 3, 7, 65536 + 300},
      {1, 1, 40, 65536 + 200},
      {641, 480, 5, 3 * 923040 + 65536},
  };
  // In the last case the room of 3 * 923040 bytes falls just short of three frames: a row is 1924
  // bytes, so a frame takes 923520 + 24, and a file holds two.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const std::optional<AviSplitPlan> plan = PlanAviSplit(c.width, c.height, c.total, c.limit);
    ASSERT_TRUE(plan);
    ASSERT_GT(plan->fileCount, 1u);
    TempDir dir;
    const std::vector<FrmRecord> records(
        c.total,
        Raw8Record(c.width, c.height, std::vector<uint8_t>(std::size_t(c.width) * c.height, 7)));
    WriteBytes(dir.Path("take.frm"), FrmBytes(records));
    RecordingStatus status;
    FrmToAviJob job = FrmJob(dir.Path("take.frm"), dir.Path("take.avi"));
    job.pictureType = PictureType::kRaw8;
    job.fileByteLimit = c.limit;
    ASSERT_TRUE(ConvertFrmToAvi(job, status).Finished());
    uint32_t frames = 0;
    for (uint32_t index = 0; index < plan->fileCount; ++index) {
      const std::string name = AviOutputName(dir.Path("take.avi"), plan->fileCount, index);
      EXPECT_LE(std::filesystem::file_size(name), c.limit) << name;
      const std::optional<AviContent> avi = ReadAvi(name);
      ASSERT_TRUE(avi);
      // Only the last file may hold fewer frames than planned: 5 frames at 2 a file go 2, 2, 1.
      EXPECT_EQ(avi->frames.size(), std::min(plan->framesPerFile, c.total - frames));
      frames += static_cast<uint32_t>(avi->frames.size());
    }
    EXPECT_EQ(frames, c.total);
  }
}

TEST(PlanAviSplit, NoPlanWithoutAFrameThatFits) {
  EXPECT_FALSE(PlanAviSplit(640, 480, 0));
  EXPECT_FALSE(PlanAviSplit(0, 480, 1));
  EXPECT_FALSE(PlanAviSplit(640, -1, 1));
  EXPECT_FALSE(PlanAviSplit(0x40000000 / 3 + 1, 1, 1));
  EXPECT_FALSE(PlanAviSplit(static_cast<int32_t>(kMaxFrameBytes / 3) + 1, 1, 1));
  // 16384 * 10923 * 3 is 536887296 bytes, 16384 more than 512 MiB, though neither side is large by
  // itself.
  EXPECT_FALSE(PlanAviSplit(16384, 10923, 1));
  EXPECT_FALSE(PlanAviSplit(0x7FFFFFFF, 0x7FFFFFFF, 1));
  // One frame needs 168 bytes, but only 100 are left beside the 65536.
  EXPECT_FALSE(PlanAviSplit(8, 6, 1, 65536 + 100));
}

TEST(PlanAviSplit, LoweredLimit) {
  // 8 x 6: 144 bytes a frame, 168 with chunk header and index entry.
  const std::optional<AviSplitPlan> plan = PlanAviSplit(8, 6, 5, 65536 + 2 * 168);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->framesPerFile, 2u);
  EXPECT_EQ(plan->fileCount, 3u);
}

TEST(PlanAviParts, WithoutGapsTheFilesOfTheSplit) {
  struct Case {
    int32_t width, height;
    uint32_t total;
    uint64_t limit;
  } const cases[] = {
      {640, 480, 1, kAviFileByteLimit},
      {640, 480, 5000, kAviFileByteLimit},
      {8, 6, 5, 65536 + 2 * 168},
  };
  for (const Case& c : cases) {
    const std::optional<AviSplitPlan> split = PlanAviSplit(c.width, c.height, c.total, c.limit);
    ASSERT_TRUE(split) << c.total;
    const uint64_t frameBytes = Bitmap24Stride(c.width) * static_cast<uint64_t>(c.height);
    const std::vector<AviPart> parts = PlanAviParts(*split, frameBytes, 0, c.total, {}, c.limit);
    ASSERT_EQ(parts.size(), split->fileCount) << c.total;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const uint32_t frames =
          std::min(split->framesPerFile, c.total - split->framesPerFile * uint32_t(i));
      EXPECT_EQ(parts[i], (AviPart{frames, 0})) << c.total << " file " << i;
    }
  }
}

TEST(PlanAviParts, EmptyChunksStayWithTheirFrameAndCountAgainstTheLimit) {
  // 8 x 6: 168 bytes a frame with its chunk header and index entry, 24 an
  // empty chunk; room for two frames a file.
  const uint64_t limit = 65536 + 2 * 168;
  // Room is 336 bytes a file. Frame 0 with its 3 empty chunks takes 240, so frame 1 starts a new
  // file; frame 2 with its one takes 192 and does not fit beside frame 1's 168; frames 3 and 4
  // fill the last file exactly.
  const std::vector<FrmNumberGap> gaps{{0, 11, 3}, {2, 16, 1}, {7, 30, 2}};
  const AviSplitPlan split = *PlanAviSplit(8, 6, 5, limit);
  EXPECT_EQ(PlanAviParts(split, 144, 0, 5, gaps, limit),
            (std::vector<AviPart>{{1, 3}, {1, 0}, {1, 1}, {2, 0}}));
  // Frames 3 ... 7 of a capture (one size run of several): the gap after
  // frame 7 is theirs, the first two are not.
  EXPECT_EQ(PlanAviParts(split, 144, 3, 5, gaps, limit),
            (std::vector<AviPart>{{2, 0}, {2, 0}, {1, 2}}));
}

// A number goes in only when there are several files, and before the last .avi of the file name in
// whatever case. What follows that .avi is dropped, a .avi in a directory name does not count, and
// a name without one gets it appended.
TEST(AviOutputName, NumberedFilesStayBesideTheDestination) {
  struct Case {
    const char* destination;
    uint32_t count, index;
    const char* name;
  } const cases[] = {
      {"/clips/take.avi", 1, 0, "/clips/take.avi"},
      {"/clips/take.avi", 3, 0, "/clips/take-0.avi"},
      {"/clips/take.avi", 3, 2, "/clips/take-2.avi"},
      {"/clips/x.avi.d/out.avi", 2, 1, "/clips/x.avi.d/out-1.avi"},
      {"/clips/x.avi.d/out", 2, 0, "/clips/x.avi.d/out-0.avi"},
      {"/clips/take.avi.avi", 2, 0, "/clips/take.avi-0.avi"},
      {"/clips/take.avi.bak", 2, 0, "/clips/take-0.avi"},
      {"take.avi", 12, 11, "take-11.avi"},
      {"OUT.AVI", 2, 0, "OUT-0.AVI"},
      {"/clips/Take.Avi.avi", 2, 1, "/clips/Take.Avi-1.avi"},
      {"/clips/x.AVI.d/out.Avi", 2, 1, "/clips/x.AVI.d/out-1.Avi"},
      {"/撮影/テイク.avi", 2, 1, "/撮影/テイク-1.avi"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AviOutputName(c.destination, c.count, c.index), c.name) << c.destination;
  }
  const std::string longBase(300, 'a');
  EXPECT_EQ(AviOutputName("/d/" + longBase + ".avi", 2, 1), "/d/" + longBase + "-1.avi");
}
