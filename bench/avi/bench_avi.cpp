// Our AVI writer and frame reader against plain write() and pread() of the
// same bytes in the same folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/bitmap24.h"
#include "platform/avi/avi_file_services.h"
#include "tests/support/avi_stream_format.h"

namespace {

// These are the defaults of AviOutput and the size used by both read benchmarks. The write
// benchmarks take their sizes from the benchmark arguments instead.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// A row of 1920 pixels takes 5760 bytes, already a multiple of 4, so no padding is needed and this
// equals FrameSize(1920, 1080): 6,220,800 bytes.
constexpr std::size_t kFrameSize = std::size_t{kWidth} * 3 * kHeight;
// Files are started anew after this many bytes, so a run does not fill the disk.
constexpr std::size_t kBytesPerFile = std::size_t{400} << 20;

// Every call creates the folder if it is absent; an existing one is left as it is, so each
// benchmark can call this without regard to order.
std::filesystem::path BenchDir() {
  const auto dir = std::filesystem::temp_directory_path() / "torvex-bench-avi";
  std::filesystem::create_directories(dir);
  return dir;
}

// A frame of 24-bit rows padded to 4 bytes.
std::size_t FrameSize(int width, int height) { return Bitmap24Stride(width) * std::size_t(height); }

std::vector<uint8_t> Frame(std::size_t size = kFrameSize) {
  std::vector<uint8_t> frame(size);
  // The cast keeps the low 8 bits, so the bytes run 0, 7, 14 and so on, and repeat after 256
  // bytes. The content is the same in every run, which keeps the runs comparable.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  return frame;
}

// Owns one AVI file and its single video stream from construction to destruction. A copy would
// release the same two handles again, so it is used only as a local or through unique_ptr.
class AviOutput {
 public:
  explicit AviOutput(const std::string& path, int width = kWidth, int height = kHeight) {
    AVIFileOpenA(&file_, path.c_str(), OF_CREATE | OF_SHARE_DENY_NONE | OF_WRITE, nullptr);
    AVISTREAMINFOA info = torvex_test::VideoStreamInfo(width, height, 30000);
    AVIFileCreateStreamA(file_, &stream_, &info);
    BITMAPINFOHEADER format = torvex_test::Format24(width, height);
    AVIStreamSetFormat(stream_, 0, &format, sizeof(format));
  }
  ~AviOutput() {
    // The reverse of the order in which they were obtained: the stream first, then the file that
    // created it.
    AVIStreamRelease(stream_);
    AVIFileRelease(file_);
  }
  bool Write(const std::vector<uint8_t>& frame) {
    // Each call writes one sample at the next position, starting at 0. The position advances even
    // when the write fails.
    return AVIStreamWrite(stream_, next_++, 1, frame.data(), static_cast<int32_t>(frame.size()),
                          AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
  }

 private:
  PAVIFILE file_ = nullptr;
  PAVISTREAM stream_ = nullptr;
  int32_t next_ = 0;
};

// Frames of state.range(0) x state.range(1).
void BM_AviStreamWrite(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const std::size_t frameSize = FrameSize(width, height);
  // Rounded down to whole frames: 67 for 1920 x 1080, 455 for 640 x 480 and 45,511 for 64 x 48.
  const std::size_t framesPerFile = kBytesPerFile / frameSize;
  const std::string path = (BenchDir() / "write.avi").string();
  const auto frame = Frame(frameSize);
  auto output = std::make_unique<AviOutput>(path, width, height);
  std::size_t written = 0;
  for (auto _ : state) {
    // Tested before the write, so a new file is begun only when another frame is due: at 1920 x
    // 1080 the 68th iteration replaces the file first. The pause keeps closing and creating out of
    // the measured time.
    if (written == framesPerFile) {
      state.PauseTiming();
      // Must come before the next line. An assignment alone would build the new output on the same
      // path while the old one was still open, and destroy the old one only afterwards.
      output.reset();
      output = std::make_unique<AviOutput>(path, width, height);
      written = 0;
      state.ResumeTiming();
    }
    if (!output->Write(frame)) state.SkipWithError("AVIStreamWrite failed");
    ++written;
  }
  output.reset();
  std::filesystem::remove(path);
  // Counts picture bytes only, not what the AVI container adds, so the rate compares directly with
  // BM_PlainWrite.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameSize));
}

void BM_PlainWrite(benchmark::State& state) {
  const std::size_t frameSize =
      FrameSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::size_t framesPerFile = kBytesPerFile / frameSize;
  const std::string path = (BenchDir() / "write.raw").string();
  const auto frame = Frame(frameSize);
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::size_t written = 0;
  for (auto _ : state) {
    if (written == framesPerFile) {
      state.PauseTiming();
      close(descriptor);
      descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      written = 0;
      state.ResumeTiming();
    }
    // A short write counts as a failure too. The size is cast to ssize_t because write returns -1
    // on error, which must be compared as a signed number.
    if (write(descriptor, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
      state.SkipWithError("write failed");
    }
    ++written;
  }
  close(descriptor);
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameSize));
}

// Full HD, VGA and a small capture: one system call per frame costs most
// where frames are small.
void FrameSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({1920, 1080})->Args({640, 480})->Args({64, 48})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_AviStreamWrite)->Apply(FrameSizes);
BENCHMARK(BM_PlainWrite)->Apply(FrameSizes);

// Both read benchmarks cycle through this many frames, 199,065,600 bytes in all, so successive
// reads do not return the same frame.
constexpr int kFramesToRead = 32;

void BM_AviStreamGetFrame(benchmark::State& state) {
  const std::string path = (BenchDir() / "read.avi").string();
  {
    // The inner block ends the writer's life, and so releases its stream and file, before the same
    // path is opened for reading below.
    AviOutput output(path);
    const auto frame = Frame();
    for (int i = 0; i < kFramesToRead; ++i) output.Write(frame);
  }
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr);
  AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
  PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
  int32_t position = 0;
  for (auto _ : state) {
    const void* dib = AVIStreamGetFrame(decoder, position);
    if (dib == nullptr) state.SkipWithError("AVIStreamGetFrame failed");
    // Only the pointer is consumed. The loop itself does not touch the pixels, so the time is that
    // of the call.
    benchmark::DoNotOptimize(dib);
    // Runs from 0 to 31 and then starts again at 0, so the position stays within the file however
    // many iterations are run.
    position = (position + 1) % kFramesToRead;
  }
  // Released in the reverse of the order they were obtained: decoder, stream, file.
  AVIStreamGetFrameClose(decoder);
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameSize));
}
BENCHMARK(BM_AviStreamGetFrame)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  const std::string path = (BenchDir() / "read.raw").string();
  const auto frame = Frame();
  // Opened for both reading and writing, since the same descriptor first fills the file and then
  // serves the timed reads.
  int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  for (int i = 0; i < kFramesToRead; ++i) {
    if (write(descriptor, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
      state.SkipWithError("write failed");
    }
  }
  std::vector<uint8_t> buffer(kFrameSize);
  int position = 0;
  for (auto _ : state) {
    // Both factors are widened before multiplying. The last frame, 31, starts at byte 192,844,800.
    // pread takes this offset directly and leaves the file position alone, so no seek is needed
    // after the writes above.
    const off_t offset = static_cast<off_t>(position) * static_cast<off_t>(kFrameSize);
    if (pread(descriptor, buffer.data(), buffer.size(), offset) !=
        static_cast<ssize_t>(buffer.size())) {
      state.SkipWithError("pread failed");
    }
    benchmark::DoNotOptimize(buffer.data());
    position = (position + 1) % kFramesToRead;
  }
  close(descriptor);
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameSize));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
