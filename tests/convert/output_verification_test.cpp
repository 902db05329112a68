// Verification reads back what a conversion wrote: a byte changed in any
// output is found, and named by its frame or record.

#include <gtest/gtest.h>

#include <random>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/output_verification.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

std::vector<FrmRecord> Capture(PictureType type) {
  std::mt19937 random(3);
  std::vector<FrmRecord> records;
  for (int32_t number : {4, 5, 9}) {
    FrmRecord record;
    record.header.width = 7;
    record.header.height = 3;
    record.header.pictureType = static_cast<int32_t>(type);
    record.header.frameNumber = number;
    const uint64_t bytes = FrmRowBytes(type, 7) * 3;
    record.data.resize(bytes + (64 - bytes % 64) % 64);
    for (uint8_t& byte : record.data) byte = static_cast<uint8_t>(random());
    if (type == PictureType::kRaw12) {
      for (uint64_t i = 0; i < bytes; i += 2) record.data[i] &= 0x0F;
    }
    record.header.dataSize = static_cast<uint32_t>(record.data.size());
    records.push_back(record);
  }
  return records;
}

// Changes the byte at `offset` of the file.
void ChangeByte(const std::string& path, uint64_t offset) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_LT(offset, bytes.size());
  bytes[offset] ^= 0x41;
  WriteBytes(path, bytes);
}

// The offset of the data of the chunk of frame `frame` in an AVI file of
// equal frames: its 'movi' list's first chunk, then one frame after another.
uint64_t FrameData(const std::string& avi, std::size_t frame, std::size_t frameBytes) {
  const std::vector<uint8_t> bytes = ReadBytes(avi);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t movi = text.find("movi");
  return movi + 4 + 8 + frame * (8 + frameBytes + frameBytes % 2);
}

class OutputVerification : public testing::Test {
 protected:
  TempDir dir;
  RecordingStatus status;
};

}  // namespace

TEST_F(OutputVerification, AByteChangedInAnAviFileIsFoundAtItsFrame) {
  const struct {
    const char* name;
    std::optional<LosslessCoding> lossless;
    PictureType type;
    std::size_t frameBytes;  // of a chunk
    const char* where;       // the difference found in frame 1
  } cases[] = {
      {"24-bit", std::nullopt, PictureType::kUyvy8, 24 * 3, "frame 1"},
      {"lossless", LosslessCoding::kUncompressed, PictureType::kUyvy8, 16 * 3,
       "record 1 (frame number 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.Path("in.frm"), FrmBytes(Capture(c.type)));
    FrmToAviJob job = FrmJob(dir.Path("in.frm"), dir.Path("out.avi"));
    job.pictureType.reset();
    job.lossless = c.lossless;
    const RunResult written = ConvertFrmToAvi(job, status);
    ASSERT_TRUE(written.Finished());
    EXPECT_TRUE(VerifyFrmToAvi(job, written).Verified());

    ChangeByte(dir.Path("out.avi"), FrameData(dir.Path("out.avi"), 1, c.frameBytes) + 5);
    const Verification changed = VerifyFrmToAvi(job, written);
    ASSERT_TRUE(changed.difference) << changed.failure;
    EXPECT_EQ(changed.difference->output, dir.Path("out.avi"));
    EXPECT_EQ(changed.difference->where, c.where);
  }
}

TEST_F(OutputVerification, AByteChangedInAnFrmFileIsFoundAtItsRecord) {
  WriteBytes(dir.Path("in.frm"), FrmBytes(Capture(PictureType::kRaw12)));
  FrmToAviJob toAvi = FrmJob(dir.Path("in.frm"), dir.Path("out.avi"));
  toAvi.pictureType.reset();
  toAvi.lossless = LosslessCoding::kUncompressed;
  ASSERT_TRUE(ConvertFrmToAvi(toAvi, status).Finished());
  // Restored, and coded into a type.
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restored" : "coded");
    AviToFrmJob job = AviJob(dir.Path("out.avi"), dir.Path("back.frm"));
    job.pictureType = PictureType::kRaw12;
    job.restoreFields = restore;
    job.nativeSamples = true;
    const RunResult written = ConvertAviToFrm(job, status);
    ASSERT_TRUE(written.Finished());
    EXPECT_TRUE(VerifyAviToFrm(job, written).Verified());

    // Record 2 starts after two records of 40 + 64 bytes.
    ChangeByte(dir.Path("back.frm"), 2 * (40 + 64) + 40 + 3);
    const Verification changed = VerifyAviToFrm(job, written);
    ASSERT_TRUE(changed.difference) << changed.failure;
    EXPECT_EQ(changed.difference->where,
              restore ? "record 2 (frame number 9)" : "record 2 (frame number 2)");
  }
}
