// What the runs tell the command line: the files written with their frames,
// frames they could not fill, and a stop between frames.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_messages.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

// Gives the tests a directory of their own and a capture of the messages. Runs are judged by their
// return value, the report filled through the hooks, the messages and the files left in the
// directory.
class RunReportTest : public testing::Test {
 protected:
  std::vector<FrmRecord> Records(int count) {
    std::vector<FrmRecord> records;
    for (int i = 0; i < count; ++i) {
      // 48 bytes are the 8 x 6 picture at one byte a pixel, filled with the record's number so
      // that the frames differ.
      records.push_back(Raw8Record(8, 6, std::vector<uint8_t>(48, static_cast<uint8_t>(i))));
    }
    return records;
  }

  // Stops after `frames` frames.
  static std::function<bool()> StopAfter(int frames) {
    // The count is shared, so copies of the function go on with the same one. With 3, the first
    // three questions get false and the fourth true; that means three frames as long as a run asks
    // once before a frame.
    auto asked = std::make_shared<int>(0);
    return [asked, frames] { return (*asked)++ >= frames; };
  }

  // Each record as its own type, as the command line converts by default.
  ConversionSettings OwnTypes(const std::string& source, const std::string& destination) {
    ConversionSettings settings = Settings(dir.Path(source), dir.Path(destination));
    // -1 selects no fixed type, which leaves each record its own.
    settings.pictureSelection = -1;
    return settings;
  }

  TempDir dir;
  MessageCapture messages;
  RecordingStatus status;
};

}  // namespace

TEST_F(RunReportTest, NamesEverySplitFileWithItsFrames) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(5)));
  RunReport report;
  RunHooks hooks;
  hooks.report = &report;
  FrmToAviOptions options;
  // Five frames at two a file make files of 2, 2 and 1.
  options.fileByteLimit = 65536 + 2 * 168;  // two 8 x 6 frames a file
  ASSERT_TRUE(ConvertFrmToAvi(OwnTypes("take.frm", "TAKE.AVI"), status, options, hooks));
  ASSERT_EQ(report.outputs.size(), 3u);
  // The number goes before the extension, and the case of the given name is kept.
  const std::pair<const char*, uint32_t> expected[] = {
      {"TAKE-0.AVI", 2}, {"TAKE-1.AVI", 2}, {"TAKE-2.AVI", 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(report.outputs[i].path, dir.Path(expected[i].first));
    EXPECT_EQ(report.outputs[i].frames, expected[i].second);
    // Reading the file back holds the report against what was really written.
    EXPECT_EQ(ReadAvi(dir.Path(expected[i].first))->frames.size(), expected[i].second);
  }
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.framesCompletedWithBlack, 0u);
}

TEST_F(RunReportTest, AStopEndsTheRunWithItsFilesFinished) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(5)));
  RunReport report;
  RunHooks hooks;
  hooks.report = &report;
  // The stop falls inside the second file: two frames fill the first and the third opens the next.
  hooks.stopRequested = StopAfter(3);
  FrmToAviOptions options;
  options.fileByteLimit = 65536 + 2 * 168;
  // A stopped run still counts as a success; report.stopped is what tells it from a complete one.
  EXPECT_TRUE(ConvertFrmToAvi(OwnTypes("take.frm", "take.avi"), status, options, hooks));
  EXPECT_TRUE(report.stopped);
  ASSERT_EQ(report.outputs.size(), 2u);
  EXPECT_EQ(report.outputs[1].frames, 1u);
  EXPECT_EQ(ReadAvi(dir.Path("take-0.avi"))->frames.size(), 2u);
  EXPECT_EQ(ReadAvi(dir.Path("take-1.avi"))->frames.size(), 1u);
  // No third file was begun, and nothing temporary is left.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take-0.avi", "take-1.avi", "take.frm"}));

  // The way back has its own report and a new stop count, as the counter of the first run is used
  // up.
  RunReport back;
  RunHooks backHooks;
  backHooks.report = &back;
  backHooks.stopRequested = StopAfter(1);
  EXPECT_TRUE(
      ConvertAviToFrm(Settings(dir.Path("take-0.avi"), dir.Path("back.frm")), status, backHooks));
  EXPECT_TRUE(back.stopped);
  ASSERT_EQ(back.outputs.size(), 1u);
  EXPECT_EQ(back.outputs[0].frames, 1u);
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("back.frm"))).size(), 1u);
  // UYVY takes 8 x 6 x 2 = 96 bytes, filled up to 128, after a record header of 40.
  EXPECT_EQ(ReadBytes(dir.Path("back.frm")).size(), 40u + 128u);  // UYVY 8 x 6 and its fill
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(RunReportTest, CountsFramesCompletedWithBlackAndRepeatedFrames) {
  std::vector<FrmRecord> records = Records(4);
  records[1].header.pictureType = 57;  // no decoding: the frame before again
  records[2].header.dataSize = 20;     // 20 of 48 picture bytes
  // Data and header are shortened alike, so the next record still starts where the reader expects
  // it.
  records[2].data.resize(20);
  // Here the header stays as it was. This has to be the last record: with another after it, the
  // missing bytes would be taken from that one.
  records[3].data.resize(30);  // cut short by the end of the file
  WriteBytes(dir.Path("odd.frm"), FrmBytes(records));
  RunReport report;
  RunHooks hooks;
  hooks.report = &report;
  ASSERT_TRUE(ConvertFrmToAvi(OwnTypes("odd.frm", "odd.avi"), status, {}, hooks));
  EXPECT_EQ(report.framesRepeated, 1u);
  EXPECT_EQ(report.framesCompletedWithBlack, 2u);
  ASSERT_EQ(report.outputs.size(), 1u);
  // Repeated and completed frames are written too, so four records give four frames.
  EXPECT_EQ(report.outputs[0].frames, 4u);

  // Forced to a type that reads them all, the odd type is no longer odd.
  RunReport forced;
  // A fresh report keeps the counts of the first run out. The forced type makes record 1 readable,
  // but the two short records still lack bytes.
  hooks.report = &forced;
  hooks.pictureType = PictureType::kRaw8;
  ASSERT_TRUE(ConvertFrmToAvi(OwnTypes("odd.frm", "forced.avi"), status, {}, hooks));
  EXPECT_EQ(forced.framesRepeated, 0u);
  EXPECT_EQ(forced.framesCompletedWithBlack, 2u);
}

TEST_F(RunReportTest, KeptDestinationsAreRefusedAsTheyExist) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(2)));
  // Made before keepExisting is set, as the source of the run back to FRM.
  ASSERT_TRUE(ConvertFrmToAvi(OwnTypes("take.frm", "take.avi"), status));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir.Path("old.avi"), old);
  WriteBytes(dir.Path("old.frm"), old);
  RunReport report;
  RunHooks hooks;
  hooks.report = &report;
  hooks.keepExisting = true;
  EXPECT_FALSE(ConvertFrmToAvi(OwnTypes("take.frm", "old.avi"), status, {}, hooks));
  EXPECT_FALSE(ConvertAviToFrm(Settings(dir.Path("take.avi"), dir.Path("old.frm")), status, hooks));
  // An existing destination is told with the ordinary message for a file that cannot be opened;
  // EEXIST in the report gives the reason.
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{std::string(run_message::kAviOpen),
                                                        std::string(run_message::kFrmOpen)}));
  EXPECT_EQ(report.systemError, EEXIST);
  EXPECT_EQ(ReadBytes(dir.Path("old.avi")), old);
  EXPECT_EQ(ReadBytes(dir.Path("old.frm")), old);
  // The same hooks let a new name through, so keepExisting refuses only what is there.
  EXPECT_TRUE(ConvertAviToFrm(Settings(dir.Path("take.avi"), dir.Path("new.frm")), status, hooks));
}

TEST_F(RunReportTest, TheSizeIsApprovedBeforeAnythingIsWritten) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(3)));
  ASSERT_TRUE(ConvertFrmToAvi(OwnTypes("take.frm", "take.avi"), status));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir.Path("old.frm"), old);
  std::vector<std::pair<std::string, uint64_t>> asked;
  RunHooks hooks;
  // Notes each path and size asked about, then refuses. keepExisting is not set, so old.frm is
  // kept by this refusal alone.
  hooks.approveSize = [&](const std::string& path, uint64_t bytes) {
    asked.emplace_back(path, bytes);
    return false;
  };
  EXPECT_FALSE(ConvertFrmToAvi(OwnTypes("take.frm", "refused.avi"), status, {}, hooks));
  EXPECT_FALSE(
      ConvertAviToFrm(Settings(dir.Path("take.avi"), dir.Path("refused.frm")), status, hooks));
  EXPECT_FALSE(ConvertAviToFrm(Settings(dir.Path("take.avi"), dir.Path("old.frm")), status, hooks));
  // A refused size makes the run return false, but unlike a failure to open it gives no message.
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"old.frm", "take.avi", "take.frm"}));
  EXPECT_EQ(ReadBytes(dir.Path("old.frm")), old);
  ASSERT_EQ(asked.size(), 3u);
  const uint64_t aviWritten = std::filesystem::file_size(dir.Path("take.avi"));
  EXPECT_EQ(asked[0].first, dir.Path("refused.avi"));
  // The size asked for an AVI is an estimate from above: no less than the file written from the
  // same records, and at most 1024 bytes more. For FRM it is exact, 3 x 168 = 504 bytes.
  EXPECT_GE(asked[0].second, aviWritten);
  EXPECT_LE(asked[0].second, aviWritten + 1024);
  // Three UYVY 8 x 6 records with their fill.
  EXPECT_EQ(asked[1], std::make_pair(dir.Path("refused.frm"), uint64_t{3 * (40 + 128)}));
}

TEST_F(RunReportTest, AStreamThatWouldNeedASplitIsRefused) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(5)));
  RunReport report;
  RunHooks hooks;
  hooks.report = &report;
  // A stream cannot go on in a second file, so the run is refused before anything is made.
  hooks.streamed = true;
  FrmToAviOptions options;
  options.fileByteLimit = 65536 + 2 * 168;  // two 8 x 6 frames a file
  EXPECT_FALSE(ConvertFrmToAvi(OwnTypes("take.frm", "take.avi"), status, options, hooks));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{std::string(run_message::kAviOpen)});
  // The report still tells what the run would have needed: 5 frames at two a file, so 3 files.
  EXPECT_EQ(report.streamFrames, 5u);
  EXPECT_EQ(report.streamFiles, 3u);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
}
