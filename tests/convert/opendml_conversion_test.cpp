// FRM to one OpenDML AVI: with a small RIFF part size a capture of a few
// hundred KiB takes several parts in one file under the destination's own
// name, in each form the run writes; our reader and ffprobe see every
// frame, and the file converts back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "tests/convert/convert_test_support.h"

namespace {

using namespace convert_test;

constexpr uint64_t kPartBytes = 64 * 1024;
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 25;

// How many RIFF parts the file holds: 'RIFF' headers at the top level.
std::size_t RiffParts(const std::vector<uint8_t>& bytes) {
  std::size_t parts = 0;
  for (uint64_t at = 0; at + 8 <= bytes.size(); ++parts) {
    if (std::string(bytes.begin() + at, bytes.begin() + at + 4) != "RIFF") return 0;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | bytes[at + 4 + i];
    at += 8 + size;
  }
  return parts;
}

TEST(OpenDmlConversion, ACaptureGoesIntoOneFileOfSeveralPartsInEveryForm) {
  TempDir dir;
  std::vector<FrmRecord> records;
  for (int i = 0; i < 60; ++i) {
    std::vector<uint8_t> samples(kWidth * kHeight);
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<uint8_t>(k * 7 + i);
    records.push_back(Raw8Record(kWidth, kHeight, samples));
    records.back().header.frameNumber = i;
  }
  const std::string source = dir.Path("take.frm");
  WriteBytes(source, FrmBytes(records));
  const struct {
    const char* name;
    std::optional<LosslessCoding> lossless;
  } forms[] = {{"24-bit", std::nullopt}, {"lossless", LosslessCoding::kUncompressed}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string destination = dir.Path(std::string(form.name) + ".avi");
    FrmToAviJob job = FrmJob(source, destination);
    job.pictureType = std::nullopt;
    job.lossless = form.lossless;
    job.openDml = true;
    job.riffPartBytes = kPartBytes;
    RecordingStatus status;
    const RunResult result = ConvertFrmToAvi(job, status);
    ASSERT_TRUE(result.Finished());
    ASSERT_EQ(result.outputs.size(), 1u);
    EXPECT_EQ(result.outputs[0].path, destination);
    EXPECT_EQ(result.outputs[0].frames, records.size());
    EXPECT_GE(RiffParts(ReadBytes(destination)), 2u);

    const std::optional<AviContent> avi = ReadAvi(destination);
    ASSERT_TRUE(avi);
    ASSERT_EQ(avi->frames.size(), records.size());
    for (std::size_t i = 1; i < avi->frames.size(); ++i) {
      ASSERT_NE(avi->frames[i], avi->frames[i - 1]) << i;
    }
    EXPECT_EQ(RunCommand("ffprobe -v warning -count_frames -show_entries stream=nb_read_frames "
                         "-of csv=p=0 " +
                         Quote(destination) + " 2>&1"),
              "60\n");

    const std::string back = dir.Path(std::string(form.name) + ".frm");
    AviToFrmJob toFrm = AviJob(destination, back);
    toFrm.pictureType = PictureType::kRaw8;
    RecordingStatus backStatus;
    ASSERT_TRUE(ConvertAviToFrm(toFrm, backStatus).Finished());
    EXPECT_EQ(FrmHeaders(ReadBytes(back)).size(), records.size());
  }
}

}  // namespace
