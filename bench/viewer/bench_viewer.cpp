// The viewer on big captures: opening a sparse 10 GB FRM of 1080p records
// (the first frame, and the whole record walk), stepping forward through
// 1080p records with the read-ahead, and what the window computes for each
// frame shown. The files go to $TORVEX_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "frame/frm_frame_header.h"
#include "viewer/capture.h"
#include "viewer/frame_image.h"
#include "viewer/frame_read_ahead.h"
#include "viewer/frame_statistics.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr uint32_t kDataSize = kWidth * kHeight * 2;

std::string Folder() {
  const char* folder = std::getenv("TORVEX_BENCH_DIR");
  return folder != nullptr ? folder : "/tmp";
}

// `records` UYVY-8 1080p records; their data is written only when `filled`,
// else the file is sparse.
std::string MakeCapture(const std::string& name, int records, bool filled) {
  const std::string path = Folder() + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<uint8_t> data(filled ? kDataSize : 0);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 3840);
  for (int r = 0; r < records; ++r) {
    FrmFrameHeader header;
    header.width = kWidth;
    header.height = kHeight;
    header.bitDepth = 8;
    header.frameNumber = r;
    header.dataSize = kDataSize;
    const FrmHeaderBytes bytes = SerializeFrmHeader(header);
    const off_t at = static_cast<off_t>(r) * (kFrmHeaderSize + kDataSize);
    if (pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) std::abort();
    if (filled && pwrite(fd, data.data(), data.size(), at + kFrmHeaderSize) != static_cast<ssize_t>(data.size())) {
      std::abort();
    }
  }
  if (ftruncate(fd, static_cast<off_t>(records) * (kFrmHeaderSize + kDataSize)) != 0) std::abort();
  close(fd);
  return path;
}

const std::string& Sparse() {
  static const std::string path = MakeCapture("torvex-view-bench-10g.frm", 2560, false);
  return path;
}

const std::string& Filled() {
  static const std::string path = MakeCapture("torvex-view-bench-1080p.frm", 60, true);
  return path;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void BM_OpenToFirstFrame(benchmark::State& state) {
  Sparse();
  for (auto _ : state) {
    std::string failure;
    auto capture = Capture::Open(Sparse(), &failure);
    while (capture->Count() == 0) std::this_thread::yield();
    benchmark::DoNotOptimize(capture->Load(0, {}));
  }
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_WalkWhole10GB(benchmark::State& state) {
  Sparse();
  for (auto _ : state) {
    std::string failure;
    auto capture = Capture::Open(Sparse(), &failure);
    while (!capture->WalkDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (capture->Count() != 2560) state.SkipWithError("records missing");
  }
  state.counters["records"] = 2560;
  state.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024;
}
BENCHMARK(BM_WalkWhole10GB)->Unit(benchmark::kMillisecond);

// A step as the window takes it: the next frame (read ahead while the one
// before was shown), its picture, histogram and waveform.
void BM_StepForward1080p(benchmark::State& state) {
  Filled();
  std::string failure;
  auto capture = Capture::Open(Filled(), &failure);
  while (!capture->WalkDone()) std::this_thread::yield();
  FrameReadAhead readAhead(*capture, 3);
  std::size_t record = 0;
  readAhead.Get(record, {});
  for (auto _ : state) {
    state.PauseTiming();
    // The time a frame is shown at 60 fps, in which the read-ahead works.
    std::this_thread::sleep_for(std::chrono::microseconds(16000));
    state.ResumeTiming();
    record = (record + 1) % capture->Count();
    const auto frame = readAhead.Get(record, {});
    if (state.range(0) != 0) {
      benchmark::DoNotOptimize(ImageOf(*frame));
      benchmark::DoNotOptimize(HistogramOf(*frame));
      benchmark::DoNotOptimize(WaveformOf(*frame, 256));
    }
  }
  state.counters["rss_MiB"] = static_cast<double>(ResidentKiB()) / 1024;
}
BENCHMARK(BM_StepForward1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_Load1080p(benchmark::State& state) {
  std::string failure;
  auto capture = Capture::Open(Filled(), &failure);
  while (!capture->WalkDone()) std::this_thread::yield();
  std::size_t record = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture->Load(record, {}));
    record = (record + 1) % capture->Count();
  }
}
BENCHMARK(BM_Load1080p)->Unit(benchmark::kMillisecond);

void BM_FrameViews1080p(benchmark::State& state) {
  std::string failure;
  auto capture = Capture::Open(Filled(), &failure);
  while (!capture->WalkDone()) std::this_thread::yield();
  const LoadedFrame frame = capture->Load(0, {});
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(ImageOf(frame));
        break;
      case 1:
        benchmark::DoNotOptimize(HistogramOf(frame));
        break;
      default:
        benchmark::DoNotOptimize(WaveformOf(frame, 256));
    }
  }
}
BENCHMARK(BM_FrameViews1080p)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A 1080p AVI of 60 frames written by ffmpeg with `codec`, kept for later runs.
std::string MakeAvi(const std::string& name, const std::string& codec) {
  const std::string path = Folder() + "/" + name;
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string command =
      "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 60 " +
      codec + " '" + path + "'";
  if (std::system(command.c_str()) != 0) std::abort();
  return path;
}

// Steps through a 1080p AVI with the read-ahead, a frame's time at 60 fps
// between steps: forward, or backward from the end, where an inter-coded
// stream decodes from the key frame before.
void BM_AviStep1080p(benchmark::State& state) {
  const bool h264 = state.range(0) != 0;
  const bool backward = state.range(1) != 0;
  const std::string path = h264 ? MakeAvi("torvex-view-bench-h264.avi", "-c:v libx264 -g 30 -pix_fmt yuv420p")
                                : MakeAvi("torvex-view-bench-mjpeg.avi", "-c:v mjpeg -q:v 3");
  std::string failure;
  auto capture = Capture::Open(path, &failure);
  if (!capture) {
    state.SkipWithError(failure.c_str());
    return;
  }
  FrameReadAhead readAhead(*capture, 3);
  std::size_t record = backward ? capture->Count() - 1 : 0;
  readAhead.Get(record, {});
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(16000));
    state.ResumeTiming();
    const std::size_t count = capture->Count();
    record = backward ? (record + count - 1) % count : (record + 1) % count;
    benchmark::DoNotOptimize(readAhead.Get(record, {}));
  }
}
BENCHMARK(BM_AviStep1080p)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"h264", "backward"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
