// Chunks written behind the frames and the index: read back as one run of
// bytes, in file order, and passed over by ffmpeg without a word.

#include <gtest/gtest.h>

#include <numeric>

#include "platform/avi/avi_file_services.h"
#include "platform/avi/avi_writer.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/avi/avi_test_support.h"
#include "tests/support/shell.h"

namespace {

constexpr uint32_t kCode = MakeFourCc('t', 'e', 's', 't');

class AviTrailingChunks : public AviTempDir {
 protected:
  // Three 2 x 2 frames, then `data` behind them, given in pieces.
  bool Write(const std::vector<uint8_t>& data, std::size_t* pieces = nullptr) {
    auto writer = AviWriter::Create(path.c_str());
    AviStreamHeader header;
    header.fccType = streamtypeVIDEO;
    header.scale = 1;
    header.rate = 25;
    const BITMAPINFOHEADER format = Format24(2, 2);
    if (!writer->AddStream(header, "") ||
        !writer->SetFormat({reinterpret_cast<const uint8_t*>(&format), sizeof format})) {
      return false;
    }
    const std::vector<uint8_t> frame = PatternFrame24(2, 2, 1);
    for (int f = 0; f < 3; ++f) {
      if (!writer->WriteFrame(frame, AVIIF_KEYFRAME)) return false;
    }
    std::size_t given = 0;
    const bool added = writer->AddTrailingChunks(
        kCode, data.size(), [&data, &given, pieces](std::span<uint8_t> piece) {
          std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(given), piece.size(),
                      piece.begin());
          given += piece.size();
          if (pieces != nullptr) ++*pieces;
          return true;
        });
    return added && writer->Finish() && given == data.size();
  }

  std::string path = PathOf("t.avi");
};

TEST_F(AviTrailingChunks, DataComesBackWholeAndTheFramesStay) {
  // Odd, so the chunk carries a pad byte; over a piece of a MiB.
  std::vector<uint8_t> data((std::size_t{1} << 20) + 3);
  std::iota(data.begin(), data.end(), uint8_t{7});
  std::size_t pieces = 0;
  ASSERT_TRUE(Write(data, &pieces));
  EXPECT_EQ(pieces, 2u);

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(AviFileTrailingBytes(file, kCode), data.size());
  EXPECT_EQ(AviFileTrailingBytes(file, MakeFourCc('n', 'o', 'n', 'e')), 0u);
  std::vector<uint8_t> back(data.size() - 100);
  ASSERT_EQ(AviFileReadTrailing(file, kCode, 100, back), AVIERR_OK);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 100));
  // Past the end: refused with a reason.
  std::vector<uint8_t> past(200);
  EXPECT_NE(AviFileReadTrailing(file, kCode, data.size() - 100, past), AVIERR_OK);
  EXPECT_FALSE(AviFileFailure(file).reason.empty());
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(stream), 3);
  AVIStreamRelease(stream);
  AVIFileRelease(file);

  if (!torvex_test::HaveProgram("ffprobe")) GTEST_SKIP() << "no ffprobe";
  std::string output;
  std::string errors;
  ASSERT_EQ(Run("ffprobe -v warning -count_frames -select_streams v -show_entries "
                "stream=nb_read_frames -of csv=p=0 " +
                    torvex_test::Quote(path),
                &output, &errors),
            0);
  EXPECT_EQ(output, "3\n");
  EXPECT_EQ(errors, "");
}

// Standard output's headers give the sizes: the chunks are counted in
// them, so they come before the format, once.
TEST_F(AviTrailingChunks, AStreamedFileTakesThemBeforeItsFormat) {
  const auto none = [](std::span<uint8_t>) { return true; };
  auto writer = AviWriter::CreateStreamed();
  ASSERT_TRUE(writer);
  AviStreamHeader header;
  header.fccType = streamtypeVIDEO;
  header.scale = 1;
  header.rate = 25;
  ASSERT_TRUE(writer->AddStream(header, ""));
  EXPECT_TRUE(writer->AddTrailingChunks(kCode, 1, none));
  EXPECT_FALSE(writer->AddTrailingChunks(kCode, 1, none));
}

}  // namespace
