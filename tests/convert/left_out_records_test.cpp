// FRM records whose data is short of the picture their header claims, at a
// size of their own: left out of the conversion, so that a damaged header
// neither sizes the AVI frames nor adds one.

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
#include "res/resource_ids.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/child_memory.h"

using namespace convert_test;
namespace fs = std::filesystem;

using torvex_test::kMiB;
using torvex_test::kMeasuresMemory;

namespace {

FrmRecord Grey(int32_t width, int32_t height, uint8_t value) {
  return Raw8Record(width, height,
                    std::vector<uint8_t>(static_cast<std::size_t>(width) * height, value));
}

// A header claiming width x height over `bytes` data bytes.
FrmRecord Claim(int32_t width, int32_t height, uint32_t bytes) {
  return Raw8Record(width, height, std::vector<uint8_t>(bytes, 0x11));
}

class LeftOutRecords : public testing::Test {
 protected:
  void SetUp() override { job.pictureType = std::nullopt; }

  TempDir dir;
  const std::string source = dir.Path("take.frm");
  const std::string destination = dir.Path("take.avi");
  FrmToAviJob job = FrmJob(source, destination);
  RecordingStatus status;
};

}  // namespace

// 20 records of 64 x 48, then a header that claims 16384 x 10922 (179 MB of
// RAW-8) with 64 bytes: the AVI is one file of 20 frames of 64 x 48, not
// seven files of frames of the damaged size.
TEST_F(LeftOutRecords, ADamagedLastHeaderNeitherSizesNorAddsAFrame) {
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 20; ++i) records.push_back(Grey(64, 48, i));
  records.push_back(Claim(16384, 10922, 64));
  WriteBytes(source, FrmBytes(records));

  const torvex_test::ChildRun run = torvex_test::RunInChild([&] {
    RecordingStatus quiet;
    return ConvertFrmToAvi(job, quiet).Finished() ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  if (kMeasuresMemory) {
    EXPECT_LT(run.peakGrowth, 64 * kMiB);
  }
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take.avi", "take.frm"}));
  // 20 chunks of 8 + 9216 bytes, their index entries and the headers.
  EXPECT_LT(fs::file_size(destination), 20 * (8 + 9216 + 16) + 4096u);

  const RunResult report = ConvertFrmToAvi(job, status);
  ASSERT_TRUE(report.Finished());
  const std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->width, 64);
  EXPECT_EQ(avi->height, 48);
  ASSERT_EQ(avi->frames.size(), 20u);
  EXPECT_EQ(avi->frames[19], std::vector<uint8_t>(64 * 48 * 3, 19));
  EXPECT_EQ(status.Last(kStatusTotal), "20");
  ASSERT_EQ(report.outputs.size(), 1u);
  EXPECT_EQ(report.outputs[0].frames, 20u);
  EXPECT_EQ(report.Warnings(RunWarningKind::kLeftOutRecord).count, 1u);
  ASSERT_TRUE(report.firstLeftOut);
  EXPECT_EQ(report.firstLeftOut->record, 20u);
  EXPECT_EQ(report.firstLeftOut->offset, 20u * (40 + 64 * 48));
  EXPECT_EQ(report.firstLeftOut->width, 16384);
  EXPECT_EQ(report.firstLeftOut->height, 10922);
  EXPECT_EQ(report.firstLeftOut->needed, 16384u * 10922u);
  EXPECT_EQ(report.firstLeftOut->held, 64u);
  EXPECT_EQ(report.Warnings(RunWarningKind::kCompletedWithBlack).count, 0u);
  EXPECT_EQ(status.Messages(), std::vector<std::string>{});
}

// A damaged header amid the records is passed over like a record without
// data, and the records behind it convert; a last record cut short at the
// size of those before still converts from the bytes it holds.
TEST_F(LeftOutRecords, RecordsAroundALeftOutOneConvertAndACutLastOneStill) {
  const FrmRecord a = Grey(8, 6, 10);
  const FrmRecord b = Grey(8, 6, 200);
  FrmRecord cut = Grey(8, 6, 90);
  cut.data.resize(20);
  std::vector<uint8_t> bytes = FrmBytes({a, Claim(4000, 3000, 64), b, a, cut});
  WriteBytes(source, bytes);
  const RunResult report = ConvertFrmToAvi(job, status);
  ASSERT_TRUE(report.Finished());
  const std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->width, 8);
  ASSERT_EQ(avi->frames.size(), 4u);
  EXPECT_EQ(avi->frames[0], avi->frames[2]);
  EXPECT_NE(avi->frames[0], avi->frames[1]);
  EXPECT_EQ(status.Last(kStatusTotal), "4");
  EXPECT_EQ(report.Warnings(RunWarningKind::kLeftOutRecord).count, 1u);
  ASSERT_TRUE(report.firstLeftOut);
  EXPECT_EQ(report.firstLeftOut->record, 1u);
  EXPECT_EQ(report.Warnings(RunWarningKind::kCompletedWithBlack).count, 1u);
}

// The header that would size the frames gives none: the cause names it, not
// the damaged header behind it that was left out.
TEST_F(LeftOutRecords, TheCauseOfAnUnusableSizeNamesTheRecordKept) {
  WriteBytes(source, FrmBytes({Claim(0, 4, 32), Claim(100, 100, 10)}));
  const RunResult report = ConvertFrmToAvi(job, status);
  EXPECT_FALSE(report.Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kFrmFormat))});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].file, source);
  EXPECT_EQ(report.failures[0].cause, "record 0 at byte 0: width 0");
  EXPECT_EQ(report.Warnings(RunWarningKind::kLeftOutRecord).count, 1u);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
}
