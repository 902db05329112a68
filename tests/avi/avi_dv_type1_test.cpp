// DV type 1: a file whose only stream is 'iavs', interleaved audio and
// video in each DV frame, with a DV information block as its format. The
// stream is the video stream; its pictures are sized from the DV frames
// and equal ffmpeg's decode of the same frames.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/avi_to_frm.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "platform/avi/bgr_picture_scaler.h"
#include "tests/avi/avi_test_support.h"

namespace {

struct DvCase {
  const char* name;
  const char* size;
  const char* options;
  int width;
  int height;
  std::size_t frameBytes;  // of one DV frame
};

std::ostream& operator<<(std::ostream& out, const DvCase& c) { return out << c.name; }

const DvCase kDvCases[] = {
    {"ntsc", "720x480", "-r 30000/1001 -pix_fmt yuv411p", 720, 480, 120000},
    {"pal", "720x576", "-r 25 -pix_fmt yuv420p", 720, 576, 144000},
};

class AviDvType1 : public AviTempDir, public testing::WithParamInterface<DvCase> {};

TEST_P(AviDvType1, TheInterleavedStreamIsTheVideo) {
  const DvCase& c = GetParam();
  constexpr int kFrames = 3;
  const std::string dv = PathOf("frames.dv");
  std::string errors;
  ASSERT_EQ(Run(std::string("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=") + c.size +
                    ",noise=alls=20:allf=t -frames:v " + std::to_string(kFrames) +
                    " -c:v dvvideo " + c.options + " -f dv " + Quote(dv),
                nullptr, &errors),
            0)
      << errors;
  const std::vector<uint8_t> bytes = ReadBytes(dv);
  ASSERT_EQ(bytes.size(), c.frameBytes * kFrames);
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.emplace_back(bytes.begin() + i * c.frameBytes, bytes.begin() + (i + 1) * c.frameBytes);
  }

  AVISTREAMINFOA info = VideoStreamInfo(c.width, c.height, 25000);
  info.fccType = streamtypeINTERLEAVED;
  info.fccHandler = MakeFourCc('d', 'v', 's', 'd');
  // The DV information block, eight 32-bit words, here all 0: the
  // pictures' size is in the frames.
  struct DvInfo {
    uint32_t words[8] = {};
  } format;
  const std::string path = PathOf("type1.avi");
  {
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    info.dwLength = kFrames;
    ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof format), AVIERR_OK);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(AVIStreamWrite(stream, i, 1, frames[i].data(), static_cast<int32_t>(c.frameBytes),
                               AVIIF_KEYFRAME, nullptr, nullptr),
                AVIERR_OK);
    }
    AVIStreamRelease(stream);
    AVIFileRelease(file);
  }

  std::string wanted;
  ASSERT_EQ(Run("ffmpeg -v error -nostdin -i " + Quote(dv) + " -sws_flags " + kScalerFlagsText +
                    " -f rawvideo -pix_fmt bgr24 -",
                &wanted, &errors),
            0)
      << errors;
  const ReadBack back = ReadAvi(path, streamtypeINTERLEAVED);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(back.header.biWidth, c.width);
  EXPECT_EQ(back.header.biHeight, c.height);
  const std::size_t pictureBytes = 3 * static_cast<std::size_t>(c.width) * c.height;
  ASSERT_EQ(wanted.size(), pictureBytes * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const auto ours = ToTopDownTight(back.frames[i], c.width, c.height);
    EXPECT_TRUE(std::string(ours.begin(), ours.end()) ==
                wanted.substr(i * pictureBytes, pictureBytes))
        << "frame " << i;
  }

  // The run takes it as the video stream: one record a frame.
  AviToFrmJob job;
  job.source = path;
  job.destination = PathOf("out.frm");
  job.pictureType = PictureType::kRaw8;
  RunObserver quiet;
  ASSERT_TRUE(ConvertAviToFrm(job, quiet).Finished());
  const FrmRecordSizing sizing = *SizeFrmRecord(PictureType::kRaw8, c.width, c.height);
  EXPECT_EQ(ReadBytes(job.destination).size(), (kFrmHeaderSize + sizing.dataSize) * kFrames);
}

INSTANTIATE_TEST_SUITE_P(Standards, AviDvType1, testing::ValuesIn(kDvCases),
                         [](const testing::TestParamInfo<DvCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
