// A disk that fills up while a file is written: the size limit of a child
// process. The frame that does not fit fails its AVIStreamWrite, and the
// file left after the release is a valid AVI file of the whole frames before.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/avi/avi_file_services.h"
#include "platform/avi/avi_headers.h"
#include "tests/avi/avi_test_support.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class AviFullDisk : public AviTempDir {
 protected:
  // Writes `frames` in a child whose files may grow to `limit` bytes, up to
  // the first failing AVIStreamWrite as the runs do, then releases; the
  // frames written, or -1 when the child failed otherwise. With
  // `riffPartBytes` an OpenDML file of parts of that size.
  int WriteWithSizeLimit(const std::string& path, rlim_t limit, uint64_t riffPartBytes = 0) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit size{limit, limit};
      PAVIFILE file = nullptr;
      PAVISTREAM stream = nullptr;
      const AVISTREAMINFOA info = VideoStreamInfo(kWidth, kHeight, 30000);
      const BITMAPINFOHEADER format = Format24(kWidth, kHeight);
      if (setrlimit(RLIMIT_FSIZE, &size) != 0 ||
          AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK ||
          (riffPartBytes > 0 && AviFileUseOpenDml(file, riffPartBytes) != AVIERR_OK) ||
          AVIFileCreateStreamA(file, &stream, &info) != AVIERR_OK ||
          AVIStreamSetFormat(stream, 0, &format, sizeof(format)) != AVIERR_OK) {
        _exit(255);
      }
      int written = 0;
      while (written < static_cast<int>(frames.size()) &&
             AVIStreamWrite(stream, written, 1, frames[written].data(),
                            static_cast<int32_t>(frames[written].size()), AVIIF_KEYFRAME, nullptr,
                            nullptr) == AVIERR_OK) {
        ++written;
      }
      AVIStreamRelease(stream);
      AVIFileRelease(file);
      _exit(written);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
      return -1;
    }
    return WEXITSTATUS(status);
  }

  // ffprobe accepts the file without a warning, and ffmpeg decodes `count`
  // frames, each bit-exact.
  void ExpectFfmpegReadsFrames(const std::string& path, std::size_t count) {
    std::string output;
    std::string errors;
    ASSERT_EQ(Run("ffprobe -v warning -select_streams v:0 -count_frames -show_entries "
                  "stream=nb_read_frames -of default=noprint_wrappers=1 " +
                      Quote(path),
                  &output, &errors),
              0);
    EXPECT_EQ(errors, "");
    // ffprobe counts no frames as "N/A".
    EXPECT_EQ(output, "nb_read_frames=" + (count == 0 ? "N/A" : std::to_string(count)) + "\n");
    if (count == 0) return;
    ASSERT_EQ(Run("ffmpeg -v warning -nostdin -i " + Quote(path) + " -f rawvideo -pix_fmt bgr24 -",
                  &output, &errors),
              0);
    EXPECT_EQ(errors, "");
    std::string wanted;
    for (std::size_t i = 0; i < count; ++i) {
      const auto raw = ToTopDownTight(frames[i], kWidth, kHeight);
      wanted.append(raw.begin(), raw.end());
    }
    EXPECT_TRUE(output == wanted) << "decoded " << output.size() << " bytes, wanted "
                                  << wanted.size();
  }

  std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> made;
    for (uint32_t i = 0; i < 8; ++i) made.push_back(PatternFrame24(kWidth, kHeight, i));
    return made;
  }();
};

struct LimitCase {
  const char* name;
  std::size_t framesThatFit;
  uint64_t bytesBeyond;  // room left behind the last whole frame
};

TEST_F(AviFullDisk, FileAfterTheReleaseHoldsEveryWholeFrameWritten) {
  // The layout of the file without a limit: headers, chunks, index.
  const std::string reference = PathOf("reference.avi");
  ASSERT_TRUE(WriteAvi(reference, kWidth, kHeight, 30000, frames));
  const uint64_t chunkSize = 8 + frames[0].size();
  const auto indexSize = [](std::size_t count) { return 8 + 16 * uint64_t{count}; };
  const uint64_t headerSize =
      std::filesystem::file_size(reference) - indexSize(frames.size()) - frames.size() * chunkSize;

  const LimitCase cases[] = {
      {"the first frame does not fit", 0, 100},
      {"a frame's chunk header does not fit, nor the index", 3, 4},
      {"a frame's data does not fit, the index does", 3, 100},
      {"every frame fits, the index does not", 8, indexSize(8) - 1},
      {"everything fits exactly", 8, indexSize(8)},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("limited.avi");
    const uint64_t wholeFrames = headerSize + c.framesThatFit * chunkSize;
    ASSERT_EQ(WriteWithSizeLimit(path, wholeFrames + c.bytesBeyond),
              static_cast<int>(c.framesThatFit));
    const bool indexFits = c.bytesBeyond >= indexSize(c.framesThatFit);
    EXPECT_EQ(std::filesystem::file_size(path),
              wholeFrames + (indexFits ? indexSize(c.framesThatFit) : 0));

    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFILEINFOA info;
    ASSERT_EQ(AVIFileInfoA(file, &info, sizeof(info)), AVIERR_OK);
    AVIFileRelease(file);
    EXPECT_EQ((info.dwFlags & kAvifHasIndex) != 0, indexFits);
    EXPECT_EQ(info.dwLength, c.framesThatFit);

    const ReadBack back = ReadAvi(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.frames,
              std::vector<std::vector<uint8_t>>(frames.begin(), frames.begin() + c.framesThatFit));
    ExpectFfmpegReadsFrames(path, c.framesThatFit);
  }
}

TEST_F(AviFullDisk, AnOpenDmlFileCutShortAnywhereKeepsItsWholeFramesReadable) {
  // Three frames a part: limits all over the file past its headers fall
  // into frames, chunk headers, standard indexes, the idx1 and the part
  // headers.
  constexpr uint64_t kPartBytes = 32 * 1024;
  const std::string reference = PathOf("reference.avi");
  ASSERT_EQ(WriteWithSizeLimit(reference, RLIM_INFINITY, kPartBytes), 8);
  const uint64_t whole = std::filesystem::file_size(reference);
  for (uint64_t limit = 6000; limit <= whole; limit += limit < whole - 4096 ? 2999 : 401) {
    SCOPED_TRACE(limit);
    const std::string path = PathOf("limited.avi");
    const int written = WriteWithSizeLimit(path, limit, kPartBytes);
    ASSERT_GE(written, 0);
    EXPECT_LE(std::filesystem::file_size(path), limit);
    const ReadBack back = ReadAvi(path);
    ASSERT_TRUE(back.ok);
    // A frame whose part could not take its index any more is written whole
    // and found by a scan, or cut off.
    ASSERT_GE(back.frames.size(), static_cast<std::size_t>(written));
    ASSERT_LE(back.frames.size(), static_cast<std::size_t>(written) + 1);
    EXPECT_EQ(back.frames, std::vector<std::vector<uint8_t>>(frames.begin(),
                                                             frames.begin() + back.frames.size()));
    ExpectFfmpegReadsFrames(path, back.frames.size());
  }
  EXPECT_EQ(WriteWithSizeLimit(PathOf("limited.avi"), whole, kPartBytes), 8);
}

}  // namespace
