// Positions of decoded streams: in order and at random, across B-frames,
// dropped frames and damaged packets.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/avi/bgr_picture_scaler.h"
#include "tests/avi/avi_test_support.h"

namespace {

class AviCodecPositions : public AviTempDir {
 protected:
  // A file ffmpeg writes from its test pattern, every frame another.
  std::string Make(const std::string& name, const std::string& options) {
    const std::string path = PathOf(name);
    std::string errors;
    EXPECT_EQ(Run("ffmpeg -v error -nostdin -y -f lavfi -i "
                  "testsrc2=size=64x48:rate=25,noise=alls=20:allf=t " +
                      options + " " + Quote(path),
                  nullptr, &errors),
              0)
        << errors;
    return path;
  }

  // ffmpeg's decode of a file as bottom-up 24-bit frames: every picture
  // once, without the repeats of its constant-rate output, which fills a
  // gap with the pictures on either side.
  std::vector<std::vector<uint8_t>> Decode(const std::string& path) {
    std::string output;
    std::string errors;
    EXPECT_EQ(Run("ffmpeg -v error -nostdin -i " + Quote(path) + " -sws_flags " + kScalerFlagsText +
                      " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -",
                  &output, &errors),
              0);
    std::vector<std::vector<uint8_t>> frames;
    const std::size_t row = 3 * 64;
    for (std::size_t at = 0; at + row * 48 <= output.size(); at += row * 48) {
      std::vector<uint8_t> frame;
      for (std::size_t y = 48; y-- > 0;) {
        frame.insert(frame.end(), output.begin() + at + y * row,
                     output.begin() + at + (y + 1) * row);
      }
      frames.push_back(std::move(frame));
    }
    return frames;
  }
};

// The data of the `n`th video chunk overwritten by `damage`, from `skip`
// bytes into it.
void DamageChunk(const std::string& path, int n, std::size_t skip, uint8_t damage) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t at = text.find("movi");
  for (int i = 0; i <= n; ++i) at = text.find("00dc", at + 4);
  ASSERT_NE(at, std::string_view::npos);
  const uint32_t size =
      bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | bytes[at + 7] << 24;
  ASSERT_LT(skip, size);
  std::fill(bytes.begin() + at + 8 + skip, bytes.begin() + at + 8 + size, damage);
  WriteBytes(path, bytes);
}

struct Reader {
  explicit Reader(const std::string& path) {
    EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    decoder = AVIStreamGetFrameOpen(stream, nullptr);
    EXPECT_NE(decoder, nullptr);
  }
  ~Reader() {
    AVIStreamGetFrameClose(decoder);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
  }
  // The rows of the frame at `position`; empty when it is not delivered.
  std::vector<uint8_t> Frame(int32_t position) {
    const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, position));
    if (dib == nullptr) return {};
    BITMAPINFOHEADER header;
    std::copy(dib, dib + sizeof header, reinterpret_cast<uint8_t*>(&header));
    return {dib + sizeof header, dib + sizeof header + header.biSizeImage};
  }

  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME decoder = nullptr;
};

TEST_F(AviCodecPositions, AnyOrderGivesTheFramesOfInOrderDecoding) {
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"mpeg4.avi", "-frames:v 20 -c:v mpeg4 -bf 2 -g 6"},
      {"h264.avi", "-frames:v 20 -c:v libx264 -bf 3 -g 7 -pix_fmt yuv420p"},
      // Intra-only: the first picture is the one decoded when the stream opened.
      {"mjpeg.avi", "-frames:v 20 -c:v mjpeg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.options);
    const std::vector<std::vector<uint8_t>> wanted = Decode(path);
    ASSERT_EQ(wanted.size(), 20u);
    const ReadBack inOrder = ReadAvi(path);
    ASSERT_TRUE(inOrder.ok);
    EXPECT_TRUE(inOrder.frames == wanted);
    Reader reader(path);
    // Backwards, repeated, across key frames, to the last and back to the first.
    for (const int32_t position : {19, 0, 5, 4, 4, 13, 6, 7, 18, 12, 2, 19, 1, 11, 0}) {
      EXPECT_TRUE(reader.Frame(position) == wanted[position]) << "position " << position;
    }
    EXPECT_TRUE(reader.Frame(20).empty());
  }
}

TEST_F(AviCodecPositions, DroppedFramesRepeatThePictureBefore) {
  // Frames 3 and 4 left out: the muxer writes empty chunks in their place.
  const std::string path =
      Make("gaps.avi",
           "-frames:v 8 -vf select='not(between(n\\,3\\,4))' -fps_mode passthrough "
           "-c:v mjpeg");
  std::vector<std::vector<uint8_t>> wanted = Decode(path);
  ASSERT_EQ(wanted.size(), 8u);
  wanted.insert(wanted.begin() + 3, 2, wanted[2]);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_TRUE(back.frames == wanted);
  EXPECT_TRUE(back.damaged.empty());
}

TEST_F(AviCodecPositions, PacketsWithoutPictureRepeatThePictureBeforeAndAreNoted) {
  const std::string path = Make("damaged.avi", "-frames:v 8 -c:v mjpeg");
  std::vector<std::vector<uint8_t>> wanted = Decode(path);
  ASSERT_EQ(wanted.size(), 8u);
  wanted[4] = wanted[3];
  wanted[6] = wanted[5];
  DamageChunk(path, 4, 0, 0);
  DamageChunk(path, 6, 0, 0);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_TRUE(back.frames == wanted);
  // Noted for a warning, by each frame decoder for the frame it delivered.
  EXPECT_EQ(back.damaged, (std::vector<int64_t>{4, 6}));
  Reader reader(path);
  EXPECT_TRUE(reader.Frame(5) == wanted[5]);
  EXPECT_EQ(AviLastFrameContent(reader.decoder), AviFrameContent::kOwn);
  EXPECT_TRUE(reader.Frame(4) == wanted[4]);
  EXPECT_EQ(AviLastFrameContent(reader.decoder), AviFrameContent::kEarlierPicture);
}

TEST_F(AviCodecPositions, PicturesLostToADamagedChunkDoNotMoveThoseAfterTheNextKeyFrame) {
  // Key frames at 0, 6, 12, 18 ...; chunk 13 (in coding order) is a
  // reference picture past 12, and the decoder gives no picture for it or
  // for the pictures that need it.
  const std::string path = Make("lost.avi", "-frames:v 30 -c:v mpeg4 -bf 2 -g 6");
  const std::vector<std::vector<uint8_t>> intact = Decode(path);
  ASSERT_EQ(intact.size(), 30u);
  DamageChunk(path, 13, 0, 0);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    if (i < 13 || i >= 18) {
      EXPECT_TRUE(back.frames[i] == intact[i]) << "frame " << i;
    }
  }
  ASSERT_FALSE(back.damaged.empty());
  EXPECT_GE(back.damaged.front(), 13);
  EXPECT_LT(back.damaged.back(), 18);
  // The same from a key frame after the damage, and across it.
  Reader reader(path);
  for (const int32_t position : {25, 19, 12, 18, 29}) {
    EXPECT_TRUE(reader.Frame(position) == intact[position]) << "position " << position;
  }
}

TEST_F(AviCodecPositions, APacketWithoutPictureBeforeAnyPictureIsNotDelivered) {
  const std::string path = Make("first.avi", "-frames:v 4 -c:v mjpeg");
  const std::vector<std::vector<uint8_t>> intact = Decode(path);
  ASSERT_EQ(intact.size(), 4u);
  DamageChunk(path, 0, 0, 0);
  Reader reader(path);
  EXPECT_TRUE(reader.Frame(0).empty());
  for (int32_t position = 1; position < 4; ++position) {
    EXPECT_TRUE(reader.Frame(position) == intact[position]) << "position " << position;
  }
  EXPECT_TRUE(reader.Frame(0).empty());
}

TEST_F(AviCodecPositions, ADamagedPacketIsDeliveredConcealed) {
  const std::string path =
      Make("concealed.avi", "-frames:v 10 -c:v libx264 -bf 0 -pix_fmt yuv420p");
  const std::vector<std::vector<uint8_t>> intact = Decode(path);
  DamageChunk(path, 5, 12, 0x55);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), 10u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(back.frames[i] == intact[i]) << "frame " << i;
  EXPECT_FALSE(back.frames[5] == intact[5]);
  EXPECT_FALSE(back.frames[5] == back.frames[4]);
  EXPECT_TRUE(back.damaged.empty());
}

}  // namespace
