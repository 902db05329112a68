// FRM to lossless AVI and back: the FRM files restored from the AVI files
// of one conversion, one after another, are the original byte for byte,
// whatever its types, sizes, frame numbers, reserved fields and fill.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/lossless_form.h"
#include "frame/picture_type.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

// A record of `type` whose data is `extra` bytes longer than its picture
// and fill, every byte random (RAW-10/12 within their depth unless
// `aboveDepth`), with a frame number and reserved fields set.
FrmRecord Record(int32_t type, int32_t width, int32_t height, int32_t frameNumber, uint32_t extra,
                 std::mt19937& random, bool aboveDepth = false) {
  FrmRecord record;
  const uint64_t bytes =
      IsPictureType(type) && width > 0 && height > 0
          ? FrmRowBytes(static_cast<PictureType>(type), width) * static_cast<uint64_t>(height)
          : 50;
  record.data.resize(bytes + (64 - bytes % 64) % 64 + extra);
  for (uint8_t& byte : record.data) byte = static_cast<uint8_t>(random());
  if ((type == 6 || type == 7) && !aboveDepth) {
    for (uint64_t i = 0; i < bytes; i += 2) record.data[i] &= type == 6 ? 0x03 : 0x0F;
  }
  FrmFrameHeader& header = record.header;
  header.width = width;
  header.height = height;
  header.bitDepth = static_cast<int16_t>(random());
  header.reserved0 = static_cast<int16_t>(random());
  header.reserved1 = static_cast<int32_t>(random());
  header.frameNumber = frameNumber;
  header.dataSize = static_cast<uint32_t>(record.data.size());
  header.pictureType = type;
  for (int32_t& field : header.reserved2) field = static_cast<int32_t>(random());
  return record;
}

FrmRecord WithoutData(int32_t frameNumber) {
  FrmRecord record;
  record.header.width = 3;
  record.header.height = 3;
  record.header.frameNumber = frameNumber;
  record.header.reserved1 = 12345;
  return record;
}

// Every type at odd and even sizes with gaps in the frame numbers, records
// without data, of an undefined type, without a size, with bytes past their
// fill, and RAW-10/12 samples with bits above their depth.
std::vector<FrmRecord> MixedCapture() {
  std::mt19937 random(22);
  std::vector<FrmRecord> records;
  int32_t number = 100;
  records.push_back(WithoutData(number++));
  for (int32_t type = 0; type <= 10; ++type) {
    records.push_back(Record(type, 7, 5, number, 0, random));
    number += 3;
    records.push_back(Record(type, 7, 5, number++, 17, random));
    records.push_back(WithoutData(number++));
    records.push_back(Record(type, 6, 3, number++, 0, random));
  }
  records.push_back(Record(6, 5, 3, number++, 0, random, true));
  records.push_back(Record(7, 5, 3, number++, 1, random, true));
  records.push_back(Record(42, 4, 4, number++, 0, random));
  records.push_back(Record(0, 0, 4, number++, 0, random));
  records.push_back(Record(2, 9, 1, number++, 0, random));
  records.push_back(WithoutData(number++));
  return records;
}

class FrmRestoreTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  }

  // Converts `frm` into lossless AVI files and each of them back; the FRM
  // files restored, one after another.
  std::vector<uint8_t> RoundTrip(const std::string& frm, LosslessCoding coding,
                                 RunResult* restoredLast = nullptr, bool fillGaps = false) {
    FrmToAviJob toAvi = FrmJob(frm, dir.Path("out.avi"));
    toAvi.pictureType.reset();
    toAvi.lossless = coding;
    toAvi.fillGaps = fillGaps;
    const RunResult written = ConvertFrmToAvi(toAvi, status);
    EXPECT_TRUE(written.Finished());
    avis.clear();
    std::vector<uint8_t> restored;
    for (const RunResult::Output& output : written.outputs) {
      avis.push_back(output.path);
      AviToFrmJob toFrm = AviJob(output.path, dir.Path("back.frm"));
      toFrm.restoreFields = true;
      // Neither the flip nor the type asked for plays a part.
      toFrm.flipVertical = false;
      toFrm.pictureType = PictureType::kRaw8;
      const RunResult result = ConvertAviToFrm(toFrm, status);
      EXPECT_TRUE(result.Finished()) << output.path;
      EXPECT_TRUE(result.restored);
      if (restoredLast != nullptr) *restoredLast = result;
      const std::vector<uint8_t> part = ReadBytes(dir.Path("back.frm"));
      restored.insert(restored.end(), part.begin(), part.end());
    }
    return restored;
  }

  TempDir dir;
  RecordingStatus status;
  std::vector<std::string> avis;
};

}  // namespace

TEST_F(FrmRestoreTest, EveryTypeComesBackByteForByte) {
  const std::vector<uint8_t> original = FrmBytes(MixedCapture());
  const std::string frm = dir.Path("in.frm");
  WriteBytes(frm, original);
  const struct {
    LosslessCoding coding;
    bool fillGaps;  // an empty chunk for each frame number missing
  } cases[] = {{LosslessCoding::kUncompressed, false},
               {LosslessCoding::kUncompressed, true},
               {LosslessCoding::kFfv1, true}};
  for (const auto& [coding, fillGaps] : cases) {
    SCOPED_TRACE(std::string(coding == LosslessCoding::kFfv1 ? "ffv1" : "uncompressed") +
                 (fillGaps ? ", gaps filled" : ""));
    const std::vector<uint8_t> restored = RoundTrip(frm, coding, nullptr, fillGaps);
    EXPECT_GT(avis.size(), 11u);
    ASSERT_EQ(restored.size(), original.size());
    EXPECT_TRUE(restored == original);
    // ffmpeg reads the files, fields chunks and all, without a word.
    for (const std::string& avi : avis) {
      int exit = 0;
      EXPECT_EQ(RunCommand("ffmpeg -v warning -i " + Quote(avi) + " -f null - 2>&1", &exit), "")
          << avi;
      EXPECT_EQ(exit, 0);
    }
  }
}

// Bytes the AVI file cannot keep, a record cut short or a piece of a
// header at the end, are left out of the restore, which says so.
TEST_F(FrmRestoreTest, AnFrmCutShortIsRestoredAsFarAsItsWholeRecordsGo) {
  std::mt19937 random(5);
  const std::vector<uint8_t> whole =
      FrmBytes({Record(0, 6, 2, 1, 0, random), WithoutData(2), Record(0, 6, 2, 3, 0, random)});
  const struct {
    const char* name;
    std::size_t cut;  // bytes taken away at the end (negative: added)
    std::size_t records;
    std::size_t keptBytes;
  } cases[] = {
      // The last record's data cut short: 40 + 10 bytes of it left out.
      {"cut short", 64 - 10, 2, whole.size() - (40 + 64)},
      // Nothing past the last record cut.
      {"whole", 0, 3, whole.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cut));
    WriteBytes(dir.Path("in.frm"), bytes);
    RunResult result;
    const std::vector<uint8_t> restored =
        RoundTrip(dir.Path("in.frm"), LosslessCoding::kUncompressed, &result);
    ASSERT_EQ(restored.size(), c.keptBytes);
    EXPECT_TRUE(std::equal(restored.begin(), restored.end(), whole.begin()));
    if (c.cut == 0) {
      EXPECT_FALSE(result.leftOutOfRestore);
    } else {
      ASSERT_TRUE(result.leftOutOfRestore);
      EXPECT_EQ(result.leftOutOfRestore->record, 2u);
      EXPECT_EQ(result.leftOutOfRestore->bytes, 40u + 10);
    }
  }
  // Bytes fewer than a header past the last record.
  std::vector<uint8_t> trailing = whole;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  WriteBytes(dir.Path("in.frm"), trailing);
  RunResult result;
  EXPECT_EQ(RoundTrip(dir.Path("in.frm"), LosslessCoding::kUncompressed, &result), whole);
  ASSERT_TRUE(result.leftOutOfRestore);
  EXPECT_EQ(result.leftOutOfRestore->record, 3u);
  EXPECT_EQ(result.leftOutOfRestore->bytes, 5u);
}

// Without the restore, the frames are coded into the type asked for.
TEST_F(FrmRestoreTest, AskedForACodingTheRunEncodesTheFrames) {
  std::mt19937 random(9);
  WriteBytes(dir.Path("in.frm"), FrmBytes({Record(2, 6, 2, 1, 0, random)}));
  FrmToAviJob toAvi = FrmJob(dir.Path("in.frm"), dir.Path("out.avi"));
  toAvi.pictureType.reset();
  toAvi.lossless = LosslessCoding::kUncompressed;
  ASSERT_TRUE(ConvertFrmToAvi(toAvi, status).Finished());
  AviToFrmJob toFrm = AviJob(dir.Path("out.avi"), dir.Path("back.frm"));
  toFrm.pictureType = PictureType::kRaw8;
  toFrm.nativeSamples = true;
  const RunResult result = ConvertAviToFrm(toFrm, status);
  ASSERT_TRUE(result.Finished());
  EXPECT_FALSE(result.restored);
  const std::vector<FrmFrameHeader> headers = FrmHeaders(ReadBytes(dir.Path("back.frm")));
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].frameNumber, 0);
  EXPECT_EQ(headers[0].dataSize, 64u);
}

// The restore asks for the room of the records it writes before it writes
// any; refused, the destination is not made.
TEST_F(FrmRestoreTest, TheRoomOfTheRestoredRecordsIsAskedForFirst) {
  std::mt19937 random(11);
  const std::vector<uint8_t> original =
      FrmBytes({Record(7, 5, 3, 1, 9, random), WithoutData(2), Record(42, 2, 2, 3, 0, random)});
  WriteBytes(dir.Path("in.frm"), original);
  FrmToAviJob toAvi = FrmJob(dir.Path("in.frm"), dir.Path("out.avi"));
  toAvi.pictureType.reset();
  toAvi.lossless = LosslessCoding::kUncompressed;
  ASSERT_TRUE(ConvertFrmToAvi(toAvi, status).Finished());

  AviToFrmJob toFrm = AviJob(dir.Path("out.avi"), dir.Path("back.frm"));
  toFrm.restoreFields = true;
  std::vector<uint64_t> asked;
  status.approveSize = [&](const std::string& path, uint64_t bytes) {
    EXPECT_EQ(path, dir.Path("back.frm"));
    asked.push_back(bytes);
    return false;
  };
  const RunResult refused = ConvertAviToFrm(toFrm, status);
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(asked, std::vector<uint64_t>{original.size()});
  EXPECT_FALSE(std::filesystem::exists(dir.Path("back.frm")));
}
