// Conversions checked against ffmpeg, the reference reader and writer of
// AVI files.

#include <gtest/gtest.h>

#include <numeric>
#include <string_view>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
#include "frame/frm_picture_encode.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

// Without both programs SetUp skips, and the test body does not run. Each test gets its own
// directory and status, but the status gathers the messages of all conversions within one test.
class FfmpegPeerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "no ffmpeg";
  }

  // The assertion leaves only this helper, so after a failed command the calling test still goes
  // on to its next line. Error output is folded into the command's output, and -y lets ffmpeg
  // overwrite a file.
  void Ffmpeg(const std::string& arguments) {
    int status = 0;
    RunCommand("ffmpeg -v error -y " + arguments + " 2>&1", &status);
    ASSERT_EQ(status, 0) << arguments;
  }

  TempDir dir;
  RecordingStatus status;
};

}  // namespace

TEST_F(FfmpegPeerTest, AviWrittenByFfmpegConvertsToFrm) {
  const std::string avi = dir.Path("ff.avi");
  Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=5 -frames:v 3 -vcodec rawvideo -pix_fmt bgr24 " +
         avi);
  AviToFrmJob job = AviJob(avi, dir.Path("ff.frm"));
  // One byte per pixel, so each sample can be compared directly with the luma of the decoded
  // pixel.
  job.pictureType = PictureType::kRaw8;
  ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
  EXPECT_TRUE(status.Messages().empty());

  // ffmpeg's own decoding, top line first; with the flip FRM row 0 is the top line.
  const std::string raw = RunCommand("ffmpeg -v error -i " + avi + " -f rawvideo -pix_fmt bgr24 -");
  // Three frames of 64 x 48 pixels at 3 bytes, 27648 in all; the indexing below relies on it.
  ASSERT_EQ(raw.size(), 3u * 64 * 48 * 3);
  const std::vector<uint8_t> frm = ReadBytes(dir.Path("ff.frm"));
  const std::vector<FrmFrameHeader> headers = FrmHeaders(frm);
  ASSERT_EQ(headers.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(headers[f].width, 64);
    EXPECT_EQ(headers[f].height, 48);
    EXPECT_EQ(headers[f].frameNumber, static_cast<int32_t>(f));
    EXPECT_EQ(headers[f].dataSize, 64u * 48);
    // A record is a 40-byte header and 3072 samples, so the samples of frame 1 begin at 3112 + 40
    // = 3152.
    const uint8_t* samples = frm.data() + f * (40 + 64 * 48) + 40;
    for (std::size_t p = 0; p < 64 * 48; ++p) {
      const auto* bgr = reinterpret_cast<const uint8_t*>(raw.data()) + (f * 64 * 48 + p) * 3;
      // The decoded bytes come as blue, green, red, hence the reversed indices.
      ASSERT_EQ(samples[p], RgbToYuv(bgr[2], bgr[1], bgr[0]).y) << f << " " << p;
    }
  }
}

TEST_F(FfmpegPeerTest, FfmpegReadsTheAviFilesWeWrite) {
  std::vector<FrmRecord> records;
  for (uint8_t f = 0; f < 3; ++f) {
    std::vector<uint8_t> samples(10 * 6);
    // Ramps starting at 0, 40 and 80: no value repeats within a frame, so a shifted row or column
    // shows, and the highest, 139, still fits a byte. Rows of 10 pixels take 30 bytes, which an
    // AVI frame pads to 32, so the padding is tested too.
    std::iota(samples.begin(), samples.end(), static_cast<uint8_t>(40 * f));
    records.push_back(Raw8Record(10, 6, samples));
  }
  WriteBytes(dir.Path("in.frm"), FrmBytes(records));
  FrmToAviJob job = FrmJob(dir.Path("in.frm"), dir.Path("out.avi"));
  job.pictureType = PictureType::kRaw8;
  job.frameRate.rate = 29970;
  ASSERT_TRUE(ConvertFrmToAvi(job, status).Finished());

  // -count_frames makes ffprobe decode the stream, so the last field counts frames really read
  // rather than a header value. The rate comes back in lowest terms: 2997/100 is 29.97.
  EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -show_entries "
                       "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames "
                       "-of csv=p=0 " +
                       dir.Path("out.avi")),
            "rawvideo,video,10,6,2997/100,3\n");
  const std::string raw =
      RunCommand("ffmpeg -v error -i " + dir.Path("out.avi") + " -f rawvideo -pix_fmt bgr24 -");
  ASSERT_EQ(raw.size(), 3u * 10 * 6 * 3);
  for (std::size_t f = 0; f < 3; ++f) {
    // Compares the first of each pixel's three bytes, the blue one, with the FRM sample.
    for (std::size_t p = 0; p < 60; ++p) {
      // With the flip the first FRM row is the top line, as ffmpeg gives it.
      ASSERT_EQ(static_cast<uint8_t>(raw[(f * 60 + p) * 3]), records[f].data[p]) << f << " " << p;
    }
  }
}

TEST_F(FfmpegPeerTest, TheVideoStreamIsChosenBesideAudio) {
  const std::string both = dir.Path("both.avi");
  // The audio is mapped first, making the video stream 1: a conversion that simply took stream 0
  // would fail here. 0.4 seconds at 5 frames per second give the two frames expected below.
  Ffmpeg(
      "-f lavfi -i sine=duration=0.4 -f lavfi -i testsrc=size=16x8:rate=5 -t 0.4 "
      "-map 0:a -map 1:v -c:a pcm_s16le -c:v rawvideo -pix_fmt bgr24 " +
      both);
  ASSERT_TRUE(ConvertAviToFrm(AviJob(both, dir.Path("both.frm")), status).Finished());
  const std::vector<FrmFrameHeader> headers = FrmHeaders(ReadBytes(dir.Path("both.frm")));
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].width, 16);

  // Of two video streams of equal priority the first is taken.
  const std::string two = dir.Path("two.avi");
  // The widths 8 and 16 tell in the FRM header which stream was converted.
  Ffmpeg(
      "-f lavfi -i testsrc=size=8x4:rate=5 -f lavfi -i testsrc=size=16x8:rate=5 -t 0.4 "
      "-map 0:v -map 1:v -c:v rawvideo -pix_fmt bgr24 " +
      two);
  ASSERT_TRUE(ConvertAviToFrm(AviJob(two, dir.Path("two.frm")), status).Finished());
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("two.frm"))).at(0).width, 8);
  // With priority 1 on the first stream the second (priority 0) is taken.
  std::vector<uint8_t> bytes = ReadBytes(two);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Stream headers stand in stream order, so the first match belongs to the 8-pixel stream.
  const std::size_t strh = text.find("strh");
  ASSERT_NE(strh, std::string_view::npos);
  // The 8 skips the chunk's id and size. The field is little-endian, so its low byte alone turns 0
  // into 1.
  bytes[strh + 8 + 12] = 1;  // wPriority, behind fccType, fccHandler and dwFlags
  WriteBytes(two, bytes);
  // The FRM file of the previous run, of width 8, is still there; reading 16 also shows that it
  // was replaced.
  ASSERT_TRUE(ConvertAviToFrm(AviJob(two, dir.Path("two.frm")), status).Finished());
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("two.frm"))).at(0).width, 16);

  const std::string audio = dir.Path("audio.avi");
  Ffmpeg("-f lavfi -i sine=duration=0.4 -c:a pcm_s16le " + audio);
  EXPECT_FALSE(ConvertAviToFrm(AviJob(audio, dir.Path("audio.frm")), status).Finished());
  // The list covers the whole test, so a single entry also means that the earlier conversions
  // reported nothing.
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kNoVideoStream))});
  EXPECT_FALSE(std::filesystem::exists(dir.Path("audio.frm")));
}

TEST_F(FfmpegPeerTest, ThirtyTwoBitFramesConvertAsTheir24BitDecode) {
  const std::string avi = dir.Path("bgra.avi");
  Ffmpeg("-f lavfi -i testsrc=size=8x4:rate=5 -frames:v 2 -vcodec rawvideo -pix_fmt bgra " + avi);
  const std::string decoded = dir.Path("bgr24.avi");
  Ffmpeg("-i " + avi + " -vcodec rawvideo -pix_fmt bgr24 " + decoded);
  ASSERT_TRUE(ConvertAviToFrm(AviJob(avi, dir.Path("bgra.frm")), status).Finished());
  ASSERT_TRUE(ConvertAviToFrm(AviJob(decoded, dir.Path("bgr24.frm")), status).Finished());
  EXPECT_TRUE(status.Messages().empty());
  // Two equal but empty files would pass the comparison below; the record count rules that out.
  EXPECT_EQ(FrmHeaders(ReadBytes(dir.Path("bgra.frm"))).size(), 2u);
  EXPECT_EQ(ReadBytes(dir.Path("bgra.frm")), ReadBytes(dir.Path("bgr24.frm")));
}
