// What the runs give back and tell their observer: the files written with
// their frames, frames they could not fill, a stop between frames, the
// approvals and the failures with their causes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

// Gives each test its own directory and status. Jobs take bare file names and place them in that
// directory, so a test can check the whole directory listing for files that should not be there.
class RunResultTest : public testing::Test {
 protected:
  std::vector<FrmRecord> Records(int count) {
    std::vector<FrmRecord> records;
    // Record i is filled with the sample value i over its 8 * 6 = 48 bytes, so the frames can be
    // told apart.
    for (int i = 0; i < count; ++i) {
      records.push_back(Raw8Record(8, 6, std::vector<uint8_t>(48, static_cast<uint8_t>(i))));
    }
    return records;
  }

  // Asks to stop after `frames` frames.
  static std::function<bool()> StopAfter(int frames) {
    // The counter is shared because copies of a std::function would otherwise each count for
    // themselves. The post-increment makes the first `frames` calls answer false: with 3, calls
    // one to three let the run go on and the fourth stops it. This equals a number of frames only
    // while the run asks once before each frame.
    auto asked = std::make_shared<int>(0);
    return [asked, frames] { return (*asked)++ >= frames; };
  }

  // Each record as its own type, as the command line converts by default,
  // into files of at most `fileByteLimit` bytes.
  FrmToAviJob OwnTypes(const std::string& source, const std::string& destination,
                       uint64_t fileByteLimit = kAviFileByteLimit) {
    FrmToAviJob job = FrmJob(dir.Path(source), dir.Path(destination));
    // Without a type set here, an undecodable record stays undecodable; the test of repeated
    // frames depends on that.
    job.pictureType = std::nullopt;
    job.fileByteLimit = fileByteLimit;
    return job;
  }
  AviToFrmJob ToFrm(const std::string& source, const std::string& destination) {
    return AviJob(dir.Path(source), dir.Path(destination));
  }

  TempDir dir;
  RecordingStatus status;
};

}  // namespace

TEST_F(RunResultTest, NamesEverySplitFileWithItsFrames) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(5)));
  // Two 8 x 6 frames a file.
  const RunResult report = ConvertFrmToAvi(OwnTypes("take.frm", "TAKE.AVI", 65536 + 2 * 168), status);
  ASSERT_TRUE(report.Finished());
  ASSERT_EQ(report.outputs.size(), 3u);
  // Five frames at two a file leave one for the third. The number goes before the extension, and
  // the case of the name is kept.
  const std::pair<const char*, uint32_t> expected[] = {
      {"TAKE-0.AVI", 2}, {"TAKE-1.AVI", 2}, {"TAKE-2.AVI", 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(report.outputs[i].path, dir.Path(expected[i].first));
    EXPECT_EQ(report.outputs[i].frames, expected[i].second);
    EXPECT_EQ(ReadAvi(dir.Path(expected[i].first))->frames.size(), expected[i].second);
  }
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.Warnings(RunWarningKind::kCompletedWithBlack).count, 0u);
}

TEST_F(RunResultTest, AStopEndsTheRunWithItsFilesFinished) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(5)));
  // Three frames fill the first file and put one into the second, so the stop falls inside a file
  // that must still be closed in a readable state.
  status.stopRequested = StopAfter(3);
  const RunResult report = ConvertFrmToAvi(OwnTypes("take.frm", "take.avi", 65536 + 2 * 168), status);
  EXPECT_TRUE(report.Finished());
  EXPECT_TRUE(report.stopped);
  ASSERT_EQ(report.outputs.size(), 2u);
  EXPECT_EQ(report.outputs[1].frames, 1u);
  EXPECT_EQ(ReadAvi(dir.Path("take-0.avi"))->frames.size(), 2u);
  EXPECT_EQ(ReadAvi(dir.Path("take-1.avi"))->frames.size(), 1u);
  // The listing also shows that the third file, which five frames would have needed, was not
  // created.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take-0.avi", "take-1.avi", "take.frm"}));

  // A new counter is needed, since the old one is past its limit and would stop the next run at
  // once. The source holds two frames, so stopping after one really cuts the run short.
  status.stopRequested = StopAfter(1);
  const RunResult back = ConvertAviToFrm(ToFrm("take-0.avi", "back.frm"), status);
  EXPECT_TRUE(back.Finished());
  EXPECT_TRUE(back.stopped);
  ASSERT_EQ(back.outputs.size(), 1u);
  EXPECT_EQ(back.outputs[0].frames, 1u);
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("back.frm"))).size(), 1u);
  // UYVY takes two bytes a pixel: 8 * 6 * 2 = 96, filled up to 128, after a 40 byte header.
  EXPECT_EQ(ReadBytes(dir.Path("back.frm")).size(), 40u + 128u);  // UYVY 8 x 6 and its fill
  EXPECT_TRUE(status.Messages().empty());
}

TEST_F(RunResultTest, CountsFramesCompletedWithBlackAndRepeatedFrames) {
  std::vector<FrmRecord> records = Records(4);
  records[1].header.pictureType = 57;  // no decoding: the frame before again
  // Header and data agree on 20 bytes here, so the record is whole and the next one is still found
  // in its place.
  records[2].header.dataSize = 20;     // 20 of 48 picture bytes
  records[2].data.resize(20);
  // The header still promises 48 bytes. This has to be the last record, or the bytes of a
  // following one would be taken as its data.
  records[3].data.resize(30);  // cut short by the end of the file
  WriteBytes(dir.Path("odd.frm"), FrmBytes(records));
  const RunResult report = ConvertFrmToAvi(OwnTypes("odd.frm", "odd.avi"), status);
  ASSERT_TRUE(report.Finished());
  EXPECT_EQ(report.Warnings(RunWarningKind::kUndecodableType).count, 1u);
  EXPECT_EQ(report.Warnings(RunWarningKind::kCompletedWithBlack).count, 2u);
  ASSERT_EQ(report.outputs.size(), 1u);
  EXPECT_EQ(report.outputs[0].frames, 4u);
  // The observer heard each with its record, as it happened.
  const std::vector<std::pair<RunWarningKind, int64_t>> heard = {
      {RunWarningKind::kUndecodableType, 1},
      {RunWarningKind::kCompletedWithBlack, 2},
      {RunWarningKind::kCompletedWithBlack, 3}};
  std::vector<std::pair<RunWarningKind, int64_t>> warnings;
  // Positions are record indexes from zero, and the comparison below checks their order as well.
  for (const RunWarning& warning : status.warnings) warnings.emplace_back(warning.kind, warning.position);
  EXPECT_EQ(warnings, heard);

  // Forced to a type that reads them all, the odd type is no longer odd.
  FrmToAviJob job = OwnTypes("odd.frm", "forced.avi");
  // The record of type 57 has its full 48 bytes, enough for an 8 x 6 picture at one byte a pixel.
  // The other two stay short with 20 and 30 bytes, so their warnings remain.
  job.pictureType = PictureType::kRaw8;
  const RunResult forced = ConvertFrmToAvi(job, status);
  ASSERT_TRUE(forced.Finished());
  EXPECT_EQ(forced.Warnings(RunWarningKind::kUndecodableType).count, 0u);
  EXPECT_EQ(forced.Warnings(RunWarningKind::kCompletedWithBlack).count, 2u);
}

TEST_F(RunResultTest, KeptDestinationsAreRefusedAsTheyExist) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(2)));
  // Supplies a real AVI file as the source for the opposite direction below.
  ASSERT_TRUE(ConvertFrmToAvi(OwnTypes("take.frm", "take.avi"), status).Finished());
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir.Path("old.avi"), old);
  WriteBytes(dir.Path("old.frm"), old);
  FrmToAviJob toAvi = OwnTypes("take.frm", "old.avi");
  toAvi.existing = ExistingDestination::kRefuse;
  AviToFrmJob toFrm = ToFrm("take.avi", "old.frm");
  toFrm.existing = ExistingDestination::kRefuse;
  const RunResult avi = ConvertFrmToAvi(toAvi, status);
  const RunResult frm = ConvertAviToFrm(toFrm, status);
  EXPECT_FALSE(avi.Finished());
  EXPECT_FALSE(frm.Finished());
  // The status is shared by both runs, so the messages stand in the order of the calls above.
  EXPECT_EQ(status.Messages(), (std::vector<std::string>{std::string(Shown(RunMessage::kAviOpen)),
                                                        std::string(Shown(RunMessage::kFrmOpen))}));
  for (const RunResult* result : {&avi, &frm}) {
    ASSERT_EQ(result->failures.size(), 1u);
    // The system's own error must reach the result, so that a caller can tell an existing file
    // from other open failures.
    EXPECT_EQ(result->failures[0].systemError, EEXIST);
    EXPECT_EQ(result->failures[0].cause, std::strerror(EEXIST));
  }
  EXPECT_EQ(avi.failures[0].file, dir.Path("old.avi"));
  EXPECT_EQ(frm.failures[0].file, dir.Path("old.frm"));
  EXPECT_EQ(ReadBytes(dir.Path("old.avi")), old);
  EXPECT_EQ(ReadBytes(dir.Path("old.frm")), old);
  // The job still refuses existing files; only the name is new, so it is the old file that caused
  // the refusal.
  toFrm.destination = dir.Path("new.frm");
  EXPECT_TRUE(ConvertAviToFrm(toFrm, status).Finished());
}

TEST_F(RunResultTest, TheSizeIsApprovedBeforeAnythingIsWritten) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(3)));
  // This run must come before approveSize is set, or it would be refused too and leave no source
  // for the AVI direction.
  ASSERT_TRUE(ConvertFrmToAvi(OwnTypes("take.frm", "take.avi"), status).Finished());
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes(dir.Path("old.frm"), old);
  std::vector<std::pair<std::string, uint64_t>> asked;
  status.approveSize = [&](const std::string& path, uint64_t bytes) {
    asked.emplace_back(path, bytes);
    return false;
  };
  // A braced list is evaluated from left to right, and all three runs are over before the loop
  // body starts. The order of `asked` can therefore be relied on below.
  for (const RunResult& refused : {ConvertFrmToAvi(OwnTypes("take.frm", "refused.avi"), status),
                                   ConvertAviToFrm(ToFrm("take.avi", "refused.frm"), status),
                                   ConvertAviToFrm(ToFrm("take.avi", "old.frm"), status)}) {
    EXPECT_FALSE(refused.Finished());
    // A refusal is reported by its own flag: the run is not finished, yet it has no failure and
    // sends no message.
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(refused.failures.empty());
  }
  EXPECT_TRUE(status.Messages().empty());
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"old.frm", "take.avi", "take.frm"}));
  EXPECT_EQ(ReadBytes(dir.Path("old.frm")), old);
  ASSERT_EQ(asked.size(), 3u);
  const uint64_t aviWritten = std::filesystem::file_size(dir.Path("take.avi"));
  EXPECT_EQ(asked[0].first, dir.Path("refused.avi"));
  // The size asked about is an upper estimate: it may exceed the file really written, by 1024
  // bytes at most, but must not fall below it.
  EXPECT_GE(asked[0].second, aviWritten);
  EXPECT_LE(asked[0].second, aviWritten + 1024);
  // Three UYVY 8 x 6 records with their fill.
  EXPECT_EQ(asked[1], std::make_pair(dir.Path("refused.frm"), uint64_t{3 * (40 + 128)}));
}

TEST_F(RunResultTest, AStreamThatWouldNeedASplitIsRefused) {
  WriteBytes(dir.Path("take.frm"), FrmBytes(Records(5)));
  // Two 8 x 6 frames a file.
  FrmToAviJob job = OwnTypes("take.frm", "take.avi", 65536 + 2 * 168);
  // The job takes both the name and the flag; the name is what the failure reports as its file.
  job.destination = "-";
  job.toStandardOutput = true;
  const RunResult report = ConvertFrmToAvi(job, status);
  EXPECT_FALSE(report.Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kAviOpen))});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].file, "-");
  // Five frames at two a file round up to three files.
  EXPECT_EQ(report.failures[0].cause, "5 frames need 3 AVI files, and standard output takes one");
  // Neither a numbered file nor one called "-" may appear.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
}
