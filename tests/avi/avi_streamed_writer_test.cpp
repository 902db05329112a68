// The writer streamed onto standard output: every size comes from the
// announced frame count, nothing is sought, so a pipe takes the file; the
// bytes are those of the same file written in place, and fewer frames end
// it short. Without a count the sizes stay 0 and frames of any size and
// number follow. Empty chunks (dropped frames) announced among counted
// frames keep every size known.

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "frame/byte_order.h"
#include "platform/avi/avi_headers.h"
#include "platform/avi/avi_writer.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/avi/avi_test_support.h"
#include "tests/support/shell.h"

namespace {

using torvex_test::HaveProgram;
using torvex_test::RunCommand;

constexpr uint32_t kFrameBytes = 12;  // 3 x 1 at 24 bits, rows of 12 bytes

class AviStreamedWriter : public AviTempDir {
 protected:
  // Announces `announced` frames and writes `written`, onto standard output
  // made a pipe when `streamed` (uncounted unless `counted`), those in
  // `empty` as empty chunks; gives what reached the reader (or the file)
  // and whether Finish succeeded.
  std::vector<uint8_t> Write(bool streamed, uint32_t announced, uint32_t written, bool& finished,
                             bool counted = true, const std::set<uint32_t>& empty = {}) {
    const std::string path = PathOf("file.avi");
    int pipe[2] = {-1, -1};
    std::unique_ptr<AviWriter> writer;
    if (streamed) {
      EXPECT_EQ(::pipe(pipe), 0);
      // The writer takes its own duplicate of standard output.
      const int output = ::dup(STDOUT_FILENO);
      ::dup2(pipe[1], STDOUT_FILENO);
      writer = counted ? AviWriter::CreateStreamed() : AviWriter::CreateStreamedUncounted();
      ::dup2(output, STDOUT_FILENO);
      ::close(output);
      ::close(pipe[1]);
    } else {
      writer = AviWriter::Create(path.c_str());
    }
    EXPECT_TRUE(writer);
    const int reader = pipe[0];
    std::vector<uint8_t> received;
    std::thread drain;
    if (streamed) {
      drain = std::thread([&] {
        uint8_t buffer[4096];
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
          received.insert(received.end(), buffer, buffer + got);
        }
      });
    }
    AviStreamHeader header;
    header.fccType = streamtypeVIDEO;
    header.scale = 1;
    header.rate = 30;
    header.length = announced;
    EXPECT_TRUE(writer->AddStream(header, "video"));
    if (streamed && !empty.empty()) {
      EXPECT_TRUE(writer->AnnounceEmptyFrames(static_cast<uint32_t>(empty.size())));
    }
    BITMAPINFOHEADER format = Format24(3, 1);
    format.biSizeImage = kFrameBytes;
    EXPECT_TRUE(writer->SetFormat({reinterpret_cast<const uint8_t*>(&format), sizeof format}));
    std::vector<uint8_t> frame(kFrameBytes);
    for (uint32_t i = 0; i < written; ++i) {
      frame.assign(kFrameBytes, static_cast<uint8_t>(i));
      if (empty.contains(i)) {
        EXPECT_TRUE(writer->WriteFrame({}, 0));
      } else {
        EXPECT_TRUE(writer->WriteFrame(frame, AVIIF_KEYFRAME));
      }
    }
    if (streamed) {
      // A frame of another size, or one past the count, is refused; without
      // a count it is written. An empty chunk past those announced is
      // refused.
      EXPECT_EQ(writer->WriteFrame({frame.data(), kFrameBytes - 2}, AVIIF_KEYFRAME), !counted);
      if (counted) EXPECT_FALSE(writer->WriteFrame({}, 0));
    }
    finished = writer->Finish();
    writer.reset();
    if (!streamed) return ReadBytes(path);
    drain.join();
    ::close(reader);
    return received;
  }
};

}  // namespace

TEST_F(AviStreamedWriter, APipeGetsTheBytesOfTheFileWrittenInPlace) {
  bool finished = false;
  const std::vector<uint8_t> inPlace = Write(false, 5, 5, finished);
  ASSERT_TRUE(finished);
  const std::vector<uint8_t> streamed = Write(true, 5, 5, finished);
  EXPECT_TRUE(finished);
  EXPECT_EQ(streamed, inPlace);
  const ReadBack back = ReadAvi(PathOf("file.avi"));
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.frames.size(), 5u);
}

TEST_F(AviStreamedWriter, FewerFramesThanAnnouncedEndTheStreamAfterTheLastOne) {
  bool finished = true;
  const std::vector<uint8_t> whole = Write(false, 5, 5, finished);
  const std::vector<uint8_t> cut = Write(true, 5, 2, finished);
  EXPECT_FALSE(finished);
  // The headers as the whole file has them, then two whole chunks.
  const std::size_t chunk = 8 + kFrameBytes;
  const std::size_t headers = whole.size() - 5 * (chunk + 16) - 8;
  ASSERT_EQ(cut.size(), headers + 2 * chunk);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

TEST_F(AviStreamedWriter, WithoutACountTheSizesStayZeroAndEveryFrameIsRead) {
  bool finished = false;
  const std::vector<uint8_t> counted = Write(false, 0, 4, finished);
  const std::vector<uint8_t> uncounted = Write(true, 0, 4, finished, false);
  EXPECT_TRUE(finished);
  // The headers as the counted file has them but for the sizes, counts and
  // index flag; the chunks follow with nothing behind them.
  const std::size_t chunk = 8 + kFrameBytes;
  const std::size_t headers = counted.size() - 4 * (chunk + 16) - 8;
  ASSERT_EQ(uncounted.size(), headers + 4 * chunk + 8 + kFrameBytes - 2);
  const auto le32 = [&](std::size_t at) { return LoadLe32(&uncounted[at]); };
  EXPECT_EQ(le32(4), 0u);                     // RIFF size
  EXPECT_EQ(le32(headers - 8), 0u);           // 'movi' size
  EXPECT_EQ(le32(headers - 12), kFourCcList);
  EXPECT_EQ(le32(32 + 16), 0u);               // avih dwTotalFrames
  EXPECT_EQ(le32(32 + 12) & kAvifHasIndex, 0u);
  EXPECT_TRUE(std::equal(uncounted.begin() + headers, uncounted.begin() + headers + 4 * chunk,
                         counted.begin() + headers));

  WriteBytes(PathOf("uncounted.avi"), uncounted);
  const ReadBack back = ReadAvi(PathOf("uncounted.avi"));
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.frames.size(), 5u);
  if (HaveProgram("ffprobe")) {
    EXPECT_EQ(RunCommand("cat " + Quote(PathOf("uncounted.avi")) +
                         " | ffprobe -v warning -count_frames -show_entries "
                         "stream=nb_read_frames -of csv=p=0 - 2>&1"),
              "5\n");
  }
}

TEST_F(AviStreamedWriter, EmptyChunksAnnouncedGiveThePipeTheBytesOfTheFileWrittenInPlace) {
  const std::set<uint32_t> empty{2, 3, 5};
  bool finished = false;
  const std::vector<uint8_t> inPlace = Write(false, 7, 7, finished, true, empty);
  ASSERT_TRUE(finished);
  const std::vector<uint8_t> streamed = Write(true, 7, 7, finished, true, empty);
  EXPECT_TRUE(finished);
  EXPECT_EQ(streamed, inPlace);
  // Each empty chunk shows the frame before it.
  const ReadBack back = ReadAvi(PathOf("file.avi"));
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.frames.size(), 7u);
  const uint8_t shown[] = {0, 1, 1, 1, 4, 4, 6};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(back.frames[i][0], shown[i]) << i;
}
