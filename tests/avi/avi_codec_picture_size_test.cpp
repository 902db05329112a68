// Codec streams whose format claims another picture size than the chunks
// code: the converter, run as a program, refuses them from their first key
// frame within a few megabytes, with both sizes; a later picture of another
// size shows the picture before; frame threads of intra-only codecs stay
// within the decoder's memory budget.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/avi/decoder_threads.h"
#include "tests/avi/avi_test_support.h"
#include "tests/support/child_memory.h"

using torvex_test::kMiB;
using torvex_test::kMeasuresMemory;

namespace {

struct ProgramRun {
  int exitCode = -1;
  long long peakBytes = 0;  // resident, of the child before and after it became the program
  std::string out;
  std::string err;
};

void StoreLe32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void StoreLe16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The file's picture size claimed as width x height in the main header, the
// stream header's frame and the stream format, as a writer that lies would.
void ClaimSize(const std::string& path, uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t avih = text.find("avih");
  const std::size_t strh = text.find("strh");
  const std::size_t strf = text.find("strf");
  ASSERT_NE(avih, std::string_view::npos);
  ASSERT_NE(strh, std::string_view::npos);
  ASSERT_NE(strf, std::string_view::npos);
  StoreLe32(bytes, avih + 8 + 32, width);
  StoreLe32(bytes, avih + 8 + 36, height);
  StoreLe16(bytes, strh + 8 + 52, static_cast<uint16_t>(std::min<uint32_t>(width, 32767)));
  StoreLe16(bytes, strh + 8 + 54, static_cast<uint16_t>(std::min<uint32_t>(height, 32767)));
  StoreLe32(bytes, strf + 8 + 4, width);
  StoreLe32(bytes, strf + 8 + 8, height);
  WriteBytes(path, bytes);
}

class AviCodecPictureSize : public AviTempDir {
 protected:
  // An AVI file ffmpeg writes of `frames` pictures of `size`.
  std::string Make(const std::string& name, const std::string& size, int frames,
                   const std::string& options) {
    const std::string path = PathOf(name);
    std::string errors;
    EXPECT_EQ(
        Run("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=" + size +
                ":rate=25 -frames:v " + std::to_string(frames) + " " + options + " " + Quote(path),
            nullptr, &errors),
        0)
        << errors;
    return path;
  }

  // torvex-convert with `arguments` in the test's folder, in a child whose
  // peak resident memory is measured.
  ProgramRun Convert(const std::vector<std::string>& arguments) const {
    const std::string out = PathOf("program.out");
    const std::string err = PathOf("program.err");
    const pid_t child = fork();
    if (child == 0) {
      const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0 ||
          chdir(PathOf("").c_str()) != 0) {
        _exit(127);
      }
      std::vector<char*> argv{const_cast<char*>(TORVEX_CONVERT_PATH)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(TORVEX_CONVERT_PATH, argv.data());
      _exit(127);
    }
    ProgramRun run;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.peakBytes = usage.ru_maxrss * 1024ll;
    const std::vector<uint8_t> outBytes = ReadBytes(out);
    const std::vector<uint8_t> errBytes = ReadBytes(err);
    run.out.assign(outBytes.begin(), outBytes.end());
    run.err.assign(errBytes.begin(), errBytes.end());
    return run;
  }
};

TEST_F(AviCodecPictureSize, AStreamCodingAnotherSizeThanItsFormatIsRefusedBeforeTheDestination) {
  const struct {
    const char* name;
    const char* size;  // what the chunks code
    int frames;
    const char* options;
    uint32_t claimedWidth;
    uint32_t claimedHeight;
    const char* cause;
  } cases[] = {
      // The decoder takes an 8-row JPEG under a format of many more rows
      // for one field of two.
      {"jpeg.avi", "8x8", 3, "-c:v mjpeg", 16384, 10922,
       "codec 'MJPG': the stream codes pictures of 8 x 16, its format says 16384 x 10922"},
      {"wide.avi", "1024x768", 3, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 65536, 1,
       "codec 'H264': the stream codes pictures of 1024 x 768, its format says 65536 x 1"},
      // Past the decoder's pixel limit for the format: refused by size all
      // the same.
      {"narrow.avi", "1024x768", 3, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 4096, 1,
       "codec 'H264': the stream codes pictures of 1024 x 768, its format says 4096 x 1"},
      // Smaller by a block in one direction only.
      {"short.avi", "64x48", 3, "-c:v libx264 -pix_fmt yuv420p", 64, 112,
       "codec 'H264': the stream codes pictures of 64 x 48, its format says 64 x 112"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.size, c.frames, c.options);
    ClaimSize(path, c.claimedWidth, c.claimedHeight);
    const std::string destination = PathOf("out.frm");

    const ProgramRun converted = Convert({c.name, destination});
    EXPECT_EQ(converted.exitCode, 1);
    EXPECT_EQ(converted.out, "");
    EXPECT_EQ(converted.err,
              "torvex-convert: " + std::string(c.name) + ": ビデオストリームオープンエラー発生です: " +
                  c.cause + "\n");
    EXPECT_FALSE(std::filesystem::exists(destination));

    const ProgramRun info = Convert({"--info", c.name});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("変換: ストリーム 0 は変換できません (") + c.cause + ")"),
              std::string::npos)
        << info.out;
    if (kMeasuresMemory) {
      EXPECT_LT(converted.peakBytes, 64 * kMiB);
      EXPECT_LT(info.peakBytes, 64 * kMiB);
    }
  }
}

TEST_F(AviCodecPictureSize, PicturesPaddedToWholeBlocksStillConvertAtTheFormatsSize) {
  // 98 x 56 JPEG pictures under a format of 100 x 60: the same blocks, the
  // pictures scaled to the format's size.
  const std::string path = Make("padded.avi", "98x56", 3, "-c:v mjpeg");
  ClaimSize(path, 100, 60);
  const ProgramRun run = Convert({"padded.avi", "out.frm"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // UYVY records: 40 bytes of header, 2 x 100 x 60 of picture, filled to 64.
  EXPECT_EQ(ReadBytes(PathOf("out.frm")).size(), 3u * (40 + 12032));
}

TEST_F(AviCodecPictureSize, ALaterPictureOfAnotherSizeRepeatsThePictureBefore) {
  // Three 64 x 48 JPEG pictures, then two of 32 x 24 copied in behind them
  // under the first file's format.
  Make("first.avi", "64x48", 3, "-c:v mjpeg");
  Make("second.avi", "32x24", 2, "-c:v mjpeg");
  const std::string list = "file 'first.avi'\nfile 'second.avi'\n";
  WriteBytes(PathOf("list.txt"), std::vector<uint8_t>(list.begin(), list.end()));
  std::string errors;
  ASSERT_EQ(Run("cd " + Quote(PathOf("")) +
                    " && ffmpeg -v error -nostdin -y -f concat -i list.txt -c copy joined.avi",
                nullptr, &errors),
            0)
      << errors;

  const ProgramRun run = Convert({"joined.avi", "out.frm"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "out.frm: 5 frames\n");
  EXPECT_EQ(run.err,
            "torvex-convert: joined.avi: 警告: 2 フレームは壊れたチャンクから絵が得られず、"
            "前のフレームを繰り返しました (位置 3〜4)\n");
  const std::vector<uint8_t> frm = ReadBytes(PathOf("out.frm"));
  const std::size_t record = 40 + 2 * 64 * 48;
  ASSERT_EQ(frm.size(), 5 * record);
  for (const std::size_t repeat : {3u, 4u}) {
    EXPECT_TRUE(std::equal(frm.begin() + 2 * record + 40, frm.begin() + 3 * record,
                           frm.begin() + repeat * record + 40))
        << "record " << repeat;
  }
}

TEST(AviDecoderThreads, IntraOnlyCodecsGetFrameThreadsOnlyAsFarAsTheirPicturesFit) {
  const int cores = DecoderCores();
  const struct {
    AVCodecID codec;
    AVPixelFormat format;
    int width;
    int height;
    int frameThreads;  // 0: slice threads
  } cases[] = {
      {AV_CODEC_ID_UTVIDEO, AV_PIX_FMT_YUV422P, 1920, 1080, cores},
      // 151 MB a picture: not even two fit.
      {AV_CODEC_ID_UTVIDEO, AV_PIX_FMT_YUV444P, 8192, 6144, 0},
      {AV_CODEC_ID_PRORES, AV_PIX_FMT_YUV422P10LE, 8192, 6144, 0},
      // 17.7 MB a picture, half as much again beside it: three fit.
      {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ422P, 4096, 2160, std::min(cores, 3)},
      {AV_CODEC_ID_HUFFYUV, AV_PIX_FMT_YUV422P, 4096, 2160, std::min(cores, 3)},
      // Codecs with references keep theirs as far as an ordinary stream's.
      {AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 8192, 6144, cores},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(avcodec_get_name(c.codec) + std::string(" ") + std::to_string(c.width));
    const CodecContextPtr probe(avcodec_alloc_context3(nullptr));
    ASSERT_TRUE(probe);
    probe->codec_id = c.codec;
    probe->pix_fmt = c.format;
    probe->width = c.width;
    probe->height = c.height;
    const DecoderThreads threads = ChooseDecoderThreads(probe.get());
    if (c.frameThreads > 1) {
      EXPECT_EQ(threads.count, c.frameThreads);
      EXPECT_NE(threads.type & FF_THREAD_FRAME, 0);
    } else {
      EXPECT_EQ(threads.type, FF_THREAD_SLICE);
    }
  }
}

}  // namespace
