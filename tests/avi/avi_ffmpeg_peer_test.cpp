// Our files against ffmpeg/ffprobe, in both directions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/avi/avi_file_services.h"
#include "tests/avi/avi_test_support.h"

namespace {

class AviFfmpegPeer : public AviTempDir {};

struct WrittenCase {
  int width;
  int height;
  // Frames per 1000 seconds: 29970 is 29.97 frames a second.
  uint32_t rateMilli;
  uint32_t frames;
};

TEST_F(AviFfmpegPeer, FfprobeAcceptsOurFilesAndFfmpegDecodesThemBitExact) {
  // The widths cover padded and unpadded rows: 33 pixels are 99 bytes padded to 100, 64 are 192
  // and need none, and 1 is 3 padded to 4. The rate of 1 is one frame in 1000 seconds.
  const WrittenCase cases[] = {{33, 17, 29970, 5}, {64, 48, 30000, 3}, {1, 8, 25000, 2},
                               {2, 3, 59940, 4},   {1, 1, 1, 1},       {101, 57, 29970, 120}};
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.rateMilli);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < c.frames; ++i) frames.push_back(PatternFrame24(c.width, c.height, i));
    const std::string path = PathOf("ours.avi");
    ASSERT_TRUE(WriteAvi(path, c.width, c.height, c.rateMilli, frames));

    std::string output;
    std::string errors;
    ASSERT_EQ(Run("ffprobe -v warning -select_streams v:0 -count_frames -show_entries "
                  "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames "
                  "-of default=noprint_wrappers=1 " +
                      Quote(path),
                  &output, &errors),
              0);
    // At this log level warnings are printed too, so an empty text means ffprobe had no complaint
    // about the file.
    EXPECT_EQ(errors, "");
    // ffprobe prints the rate in lowest terms: 29970 over 1000 share 10 and become 2997/100, and
    // 30000 becomes 30/1.
    const uint32_t divisor = std::gcd(c.rateMilli, 1000u);
    // nb_frames is the count the file declares, while nb_read_frames comes from decoding because
    // of -count_frames. Both must equal the frames written.
    const std::string expected = "codec_name=rawvideo\nwidth=" + std::to_string(c.width) +
                                 "\nheight=" + std::to_string(c.height) +
                                 "\nr_frame_rate=" + std::to_string(c.rateMilli / divisor) + "/" +
                                 std::to_string(1000 / divisor) +
                                 "\nnb_frames=" + std::to_string(c.frames) +
                                 "\nnb_read_frames=" + std::to_string(c.frames) + "\n";
    EXPECT_EQ(output, expected);

    ASSERT_EQ(Run("ffmpeg -v warning -nostdin -i " + Quote(path) + " -f rawvideo -pix_fmt bgr24 -",
                  &output, &errors),
              0);
    EXPECT_EQ(errors, "");
    std::string wanted;
    for (const auto& frame : frames) {
      // ffmpeg's raw output has the top line first and no row padding, so our frames are brought
      // to that form before comparing.
      const auto raw = ToTopDownTight(frame, c.width, c.height);
      wanted.append(raw.begin(), raw.end());
    }
    // A plain truth test keeps a mismatch from printing the pictures; the last case alone is over
    // 2 million bytes.
    EXPECT_TRUE(output == wanted) << "decoded " << output.size() << " bytes, wanted "
                                  << wanted.size();
  }
}

struct FfmpegCase {
  const char* name;
  const char* options;  // between the inputs and the output file
  int videoStreams;
  // Also the number of audio streams ahead of the video, so added to `videoStreams` it gives the
  // total: 1 + 1 for "audio first".
  int firstVideoIndex;  // of the video streams among all streams
};

TEST_F(AviFfmpegPeer, FilesWrittenByFfmpegReadBackBitExact) {
  const int width = 6;  // 18-byte rows, padded to 20 in the file
  const int height = 4;
  const int count = 3;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> raw;
  for (int i = 0; i < count; ++i) {
    frames.push_back(PatternFrame24(width, height, 100 + i));
    const auto topDown = ToTopDownTight(frames.back(), width, height);
    raw.insert(raw.end(), topDown.begin(), topDown.end());
  }
  const std::string input = PathOf("input.raw");
  WriteBytes(input, raw);

  // Input 0 is the raw video and input 1 a sine tone, which only "audio first" maps. Three frames
  // at 25 a second last 0.12 seconds, the length of the tone.
  const FfmpegCase cases[] = {
      {"plain", "-map 0:v -c:v rawvideo -pix_fmt bgr24", 1, 0},
      {"audio first", "-map 1:a -map 0:v -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -shortest", 1,
       1},
      {"two video streams", "-map 0:v -map 0:v -c:v rawvideo -pix_fmt bgr24", 2, 0},
      {"vcodec and format", "-map 0:v -vcodec rawvideo -pix_fmt bgr24 -f avi", 1, 0},
  };
  for (const FfmpegCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("theirs.avi");
    std::string errors;
    // The size 6x4 is spelled out in the command and must change together with `width` and
    // `height`.
    ASSERT_EQ(Run("ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgr24 -s 6x4 -r 25 -i " +
                      Quote(input) + " -f lavfi -i sine=sample_rate=8000:duration=0.12 " +
                      c.options + " " + Quote(path),
                  nullptr, &errors),
              0)
        << errors;

    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr), AVIERR_OK);
    AVIFILEINFOA fileInfo;
    ASSERT_EQ(AVIFileInfoA(file, &fileInfo, sizeof(fileInfo)), AVIERR_OK);
    EXPECT_EQ(fileInfo.dwStreams, static_cast<uint32_t>(c.videoStreams + c.firstVideoIndex));
    PAVISTREAM stream = nullptr;
    // Type 0 counts streams of every type, so the index here is the one among all streams.
    ASSERT_EQ(AVIFileGetStream(file, &stream, 0, c.firstVideoIndex), AVIERR_OK);
    AVISTREAMINFOA info;
    ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof(info)), AVIERR_OK);
    EXPECT_EQ(info.fccType, streamtypeVIDEO);
    // The quotient is compared because the same rate can be stored as different pairs, such as
    // 25/1 or 25000/1000.
    EXPECT_EQ(static_cast<double>(info.dwRate) / info.dwScale, 25.0);
    AVIStreamRelease(stream);
    if (c.firstVideoIndex > 0) {
      ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
      ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof(info)), AVIERR_OK);
      EXPECT_EQ(info.fccType, streamtypeAUDIO);
      AVIStreamRelease(stream);
    }
    AVIFileRelease(file);

    for (int v = 0; v < c.videoStreams; ++v) {
      // With the video type given, `v` counts video streams only, so a leading audio stream does
      // not shift it.
      const ReadBack back = ReadAvi(path, streamtypeVIDEO, v);
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(back.header.biWidth, width);
      EXPECT_EQ(back.header.biHeight, height);
      EXPECT_EQ(back.header.biBitCount, 24);
      ASSERT_EQ(back.frames.size(), frames.size());
      // Whole frames are compared, including the 2 padding bytes that end each 20-byte row.
      for (int i = 0; i < count; ++i) EXPECT_EQ(back.frames[i], frames[i]) << "frame " << i;
    }
  }
}

}  // namespace
