// Streams written by ffmpeg in other codecs and pixel formats: every frame
// delivered as 24-bit equals ffmpeg's own decode to bgr24, and the run's
// FRM records equal that decode through our encoder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/avi_to_frm.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "platform/avi/bgr_picture_scaler.h"
#include "tests/avi/avi_test_support.h"

namespace {

// ffmpeg's top-down rows of 3 x width bytes as a bottom-up DIB.
std::vector<uint8_t> ToBottomUpDib(std::string_view rows, int width, int height) {
  const std::size_t tight = 3 * static_cast<std::size_t>(width);
  const std::size_t stride = Bitmap24Stride(width);
  std::vector<uint8_t> dib(stride * height);
  for (int y = 0; y < height; ++y) {
    const std::string_view row = rows.substr(y * tight, tight);
    std::copy(row.begin(), row.end(), dib.begin() + (height - 1 - y) * stride);
  }
  return dib;
}

struct CodecCase {
  const char* name;
  const char* pattern;  // testsrc2 comes in even sizes only; noise tells frames apart
  const char* size;
  int frames;
  const char* options;  // the encoder and its pixel format
};

std::ostream& operator<<(std::ostream& out, const CodecCase& c) { return out << c.name; }

class AviCodecPeer : public AviTempDir, public testing::WithParamInterface<CodecCase> {
 protected:
  // The file ffmpeg writes from its test pattern.
  std::string Make(const CodecCase& c) {
    const std::string path = PathOf("source.avi");
    std::string errors;
    EXPECT_EQ(Run("ffmpeg -v error -nostdin -y -f lavfi -i " + std::string(c.pattern) +
                      "=size=" + c.size + ":rate=25,noise=alls=20:allf=t -frames:v " +
                      std::to_string(c.frames) + " " + c.options + " " + Quote(path),
                  nullptr, &errors),
              0)
        << errors;
    return path;
  }

  // ffmpeg's decode of a file: top-down rows of 3 x width bytes, frame
  // after frame.
  std::string Decode(const std::string& path) {
    std::string output;
    std::string errors;
    EXPECT_EQ(Run("ffmpeg -v error -nostdin -i " + Quote(path) + " -sws_flags " + kScalerFlagsText +
                      " -f rawvideo -pix_fmt bgr24 -",
                  &output, &errors),
              0)
        << errors;
    return output;
  }

  // The pictures ffprobe counts when it decodes the file.
  int CountedFrames(const std::string& path) {
    std::string output;
    std::string errors;
    EXPECT_EQ(Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                  "stream=nb_read_frames -of csv=p=0 " +
                      Quote(path),
                  &output, &errors),
              0)
        << errors;
    return std::atoi(output.c_str());
  }
};

TEST_P(AviCodecPeer, FramesEqualFfmpegsDecode) {
  const CodecCase& c = GetParam();
  const std::string path = Make(c);
  const std::string wanted = Decode(path);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), static_cast<std::size_t>(c.frames));
  EXPECT_EQ(CountedFrames(path), c.frames);
  EXPECT_EQ(back.header.biBitCount, 24);
  EXPECT_EQ(back.header.biCompression, BI_RGB);
  EXPECT_GT(back.header.biHeight, 0);
  const int width = back.header.biWidth;
  const int height = back.header.biHeight;
  EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), c.size);
  const std::size_t frameBytes = 3 * static_cast<std::size_t>(width) * height;
  ASSERT_EQ(wanted.size(), frameBytes * c.frames);
  for (int i = 0; i < c.frames; ++i) {
    const auto ours = ToTopDownTight(back.frames[i], width, height);
    EXPECT_TRUE(std::string(ours.begin(), ours.end()) == wanted.substr(i * frameBytes, frameBytes))
        << "frame " << i;
  }

  // The whole run, UYVY with the dialog's flip.
  AviToFrmJob job;
  job.source = path;
  job.destination = PathOf("out.frm");
  job.pictureType = PictureType::kUyvy8;
  RunObserver quiet;
  ASSERT_TRUE(ConvertAviToFrm(job, quiet).Finished());
  const std::vector<uint8_t> frm = ReadBytes(job.destination);
  const FrmRecordSizing sizing = *SizeFrmRecord(PictureType::kUyvy8, width, height);
  const std::size_t recordBytes = kFrmHeaderSize + sizing.dataSize;
  ASSERT_EQ(frm.size(), recordBytes * c.frames);
  std::vector<uint8_t> encoded(sizing.dataSize);
  for (int i = 0; i < c.frames; ++i) {
    const std::vector<uint8_t> dib =
        ToBottomUpDib(std::string_view(wanted).substr(i * frameBytes, frameBytes), width, height);
    EncodeFrmPicture(PictureType::kUyvy8, {dib.data(), width, height, Bitmap24Stride(width)}, true,
                     encoded);
    EXPECT_TRUE(
        std::equal(encoded.begin(), encoded.end(), frm.begin() + i * recordBytes + kFrmHeaderSize))
        << "record " << i;
  }
}

const CodecCase kCodecCases[] = {
    {"mjpeg", "testsrc2", "64x48", 4, "-c:v mjpeg"},
    {"h264_bframes", "testsrc2", "64x48", 12, "-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p"},
    {"h264_bt709", "testsrc2", "64x48", 3,
     "-c:v libx264 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
    {"h264_full_range", "testsrc2", "64x48", 3, "-c:v libx264 -pix_fmt yuv420p -color_range pc"},
    {"h264_bt709_full_range", "testsrc2", "64x48", 3,
     "-c:v libx264 -pix_fmt yuv420p -color_range pc -colorspace bt709"},
    {"mpeg4_bframes", "testsrc2", "64x48", 12, "-c:v mpeg4 -bf 2 -g 6"},
    {"dv", "testsrc2", "720x480", 2, "-c:v dvvideo -pix_fmt yuv411p -r 30000/1001"},
    {"huffyuv", "testsrc2", "64x48", 3, "-c:v huffyuv"},
    {"huffyuv_rgb", "testsrc2", "64x48", 3, "-c:v huffyuv -pix_fmt rgb24"},
    {"ffv1", "testsrc2", "64x48", 3, "-c:v ffv1"},
    {"utvideo", "testsrc2", "64x48", 3, "-c:v utvideo -pix_fmt yuv422p"},
    {"utvideo_rgb", "testsrc2", "64x48", 3, "-c:v utvideo -pix_fmt gbrp"},
    {"msvideo1", "testsrc2", "64x48", 3, "-c:v msvideo1"},
    {"png", "testsrc2", "64x48", 2, "-c:v png"},
    // A code of libavformat's QuickTime table, which ffmpeg's AVI reader
    // also looks in.
    {"prores", "testsrc2", "64x48", 2, "-c:v prores"},
    // Codes ffmpeg's AVI reader knows beyond both tables, matched whatever
    // their case; the encoder's B-frames reorder.
    {"hevc_HEVC", "testsrc2", "64x48", 8, "-c:v libx265 -x265-params log-level=error -tag:v HEVC"},
    {"hevc_H265", "testsrc2", "64x48", 8, "-c:v libx265 -x265-params log-level=error -tag:v H265"},
    {"hevc_lower_case", "testsrc2", "64x48", 8,
     "-c:v libx265 -x265-params log-level=error -tag:v hevc"},
    {"yuyv422", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt yuyv422"},
    {"uyvy422", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt uyvy422"},
    {"yuv420p", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt yuv420p"},
    {"nv12", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt nv12"},
    {"gray", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt gray"},
    {"pal8", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt pal8"},
    {"rgb555le", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt rgb555le"},
    {"bgra", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt bgra"},
    // ffmpeg marks these BI_RGB bitmaps as 15 bits and reads them as RGB555.
    {"bgr555le_as_15_bits", "testsrc2", "64x48", 3, "-c:v rawvideo -pix_fmt bgr555le"},
    {"mjpeg_odd_size", "testsrc", "99x57", 3, "-c:v mjpeg"},
    {"h264_yuv444p_odd_size", "testsrc", "99x57", 5, "-c:v libx264 -bf 2 -pix_fmt yuv444p"},
    {"mpeg4_odd_size", "testsrc", "99x57", 5, "-c:v mpeg4 -bf 2"},
    {"ffv1_odd_size", "testsrc", "99x57", 3, "-c:v ffv1"},
    {"yuyv422_odd_size", "testsrc", "99x57", 3, "-c:v rawvideo -pix_fmt yuyv422"},
    {"bgra_odd_size", "testsrc", "99x57", 3, "-c:v rawvideo -pix_fmt bgra"},
    // Decoders that ask for more than the picture, at the smallest size.
    {"mjpeg_2x2", "testsrc2", "2x2", 3, "-c:v mjpeg"},
    {"h264_2x2", "testsrc2", "2x2", 5, "-c:v libx264 -bf 2 -pix_fmt yuv420p"},
    {"mpeg4_2x2", "testsrc2", "2x2", 5, "-c:v mpeg4 -bf 2"},
    {"mpeg2_2x2", "testsrc2", "2x2", 3, "-c:v mpeg2video"},
    {"msmpeg4_2x2", "testsrc2", "2x2", 3, "-c:v msmpeg4"},
    {"ffv1_2x2", "testsrc2", "2x2", 3, "-c:v ffv1"},
    {"zmbv_2x2", "testsrc2", "2x2", 3, "-c:v zmbv"},
    {"mpeg2_odd_size", "testsrc", "99x57", 3, "-c:v mpeg2video"},
    {"dirac", "testsrc2", "64x48", 2, "-c:v vc2"},
    // 98 pixels: two bytes of padding per DIB row, and no whole number of
    // the scaler's 8-pixel steps.
    {"mjpeg_padded_rows", "testsrc2", "98x56", 3, "-c:v mjpeg"},
    {"yuv420p_padded_rows", "testsrc2", "98x56", 3, "-c:v rawvideo -pix_fmt yuv420p"},
    {"yuyv422_padded_rows", "testsrc2", "98x56", 3, "-c:v rawvideo -pix_fmt yuyv422"},
};

INSTANTIATE_TEST_SUITE_P(Codecs, AviCodecPeer, testing::ValuesIn(kCodecCases),
                         [](const testing::TestParamInfo<CodecCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
