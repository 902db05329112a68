// What decoding a 1080p H264 stream costs: the decoder's threads at most
// the cores, resident memory bounded and not growing over a longer file,
// also when the stream keeps 16 reference pictures.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "platform/avi/codec_module_loader.h"
#include "tests/avi/avi_test_support.h"
#include "tests/support/child_memory.h"

using torvex_test::kMeasuresMemory;

namespace {

constexpr int kFrames = 120;

int ThreadsNow() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

class AviCodecBounds : public AviTempDir {
 protected:
  // Beside the stream's 1080p size, B-frames and key frames.
  virtual std::string EncoderOptions() const { return ""; }

  void SetUp() override {
    // Open before the children fork, as it was when the programs linked
    // FFmpeg: its libraries are no part of what decoding costs.
    ASSERT_NE(LoadCodecModule().module, nullptr) << LoadCodecModule().failure;
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
        std::to_string(kFrames) + " -c:v libx264 -preset superfast -bf 3 -g 30 " +
        EncoderOptions() + " -pix_fmt yuv420p " + Quote(path_);
    std::string errors;
    ASSERT_EQ(Run(command, nullptr, &errors), 0) << errors;
  }

  // In a child: the first `frames` positions decoded in order; the most
  // threads the decoding added, or 255 when a frame is not delivered.
  torvex_test::ChildRun Decode(int frames) const {
    return torvex_test::RunInChild([&] {
      const int before = ThreadsNow();
      PAVIFILE file = nullptr;
      PAVISTREAM stream = nullptr;
      if (AVIFileOpenA(&file, path_.c_str(), OF_READ, nullptr) != AVIERR_OK ||
          AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
        return 255;
      }
      PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
      int most = 0;
      for (int32_t i = 0; i < frames; ++i) {
        if (AVIStreamGetFrame(decoder, i) == nullptr) return 255;
        most = std::max(most, ThreadsNow() - before);
      }
      AVIStreamGetFrameClose(decoder);
      AVIStreamRelease(stream);
      AVIFileRelease(file);
      return most;
    });
  }

  const std::string path_ = PathOf("1080p.avi");
};

TEST_F(AviCodecBounds, DecoderThreadsAreAtMostTheCores) {
  const torvex_test::ChildRun run = Decode(kFrames);
  ASSERT_NE(run.exitCode, 255);
  EXPECT_LE(run.exitCode, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

TEST_F(AviCodecBounds, DecoderThreadsAreAtMostTheCoresTheProcessMayUse) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  for (const int cores : {1, 2}) {
    if (CPU_COUNT(&allowed) < cores) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; taken < cores; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    // The child inherits the mask; this process gets its own back.
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const torvex_test::ChildRun run = Decode(kFrames / 4);
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    ASSERT_NE(run.exitCode, 255);
    // A single core decodes on the calling thread.
    EXPECT_LE(run.exitCode, cores == 1 ? 0 : cores) << cores << " cores";
  }
}

struct MemoryCase {
  const char* name;
  const char* encoderOptions;
};

void PrintTo(const MemoryCase& memoryCase, std::ostream* out) { *out << memoryCase.name; }

class AviCodecMemory : public AviCodecBounds, public ::testing::WithParamInterface<MemoryCase> {
 protected:
  std::string EncoderOptions() const override { return GetParam().encoderOptions; }
};

// With 16 references, frame threads would keep pictures of their own past
// the bound.
INSTANTIATE_TEST_SUITE_P(Streams, AviCodecMemory,
                         ::testing::Values(MemoryCase{"OneReference", ""},
                                           MemoryCase{"SixteenReferences", "-refs 16"}),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(AviCodecMemory, PeakMemoryIsBoundedAndDoesNotGrowWithTheFile) {
  const torvex_test::ChildRun shortRun = Decode(kFrames / 4);
  const torvex_test::ChildRun longRun = Decode(kFrames);
  ASSERT_NE(shortRun.exitCode, 255);
  ASSERT_NE(longRun.exitCode, 255);
  if (!kMeasuresMemory) return;
  // Beside the program's own 30 MiB or so, well under 128 MiB.
  EXPECT_LT(longRun.peakGrowth, 96ll << 20);
  EXPECT_LT(longRun.peakGrowth - shortRun.peakGrowth, 8ll << 20)
      << shortRun.peakGrowth << " bytes after " << kFrames / 4 << " frames, " << longRun.peakGrowth
      << " after " << kFrames;
}

}  // namespace
