// 1080p MJPEG and H264 AVI files to UYVY FRM files: our run, with its
// flush after every record and without it, against ffmpeg's decode of the
// same file to uyvy422, all writing into the same folder (TMPDIR); and the
// time from opening such a file to its first frame.

#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/avi_to_frm.h"
#include "platform/avi/avi_file_services.h"
#include "platform/avi/riff_fourcc.h"

// The run flushes every record with fsync; for the run without the flush
// this program's own fsync returns at once.
std::atomic<bool> skipFlush{false};

extern "C" int fsync(int descriptor) {
  if (skipFlush) return 0;
  return static_cast<int>(syscall(SYS_fsync, descriptor));
}

namespace {

constexpr int kFrames = 300;

struct Source {
  const char* name;
  const char* encoder;
};
constexpr Source kSources[] = {{"mjpeg", "-c:v mjpeg -q:v 3"},
                               {"h264", "-c:v libx264 -pix_fmt yuv420p"}};

std::filesystem::path BenchDir() {
  const auto dir = std::filesystem::temp_directory_path() / "torvex-bench-codec";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string SourcePath(const Source& source) {
  return (BenchDir() / (std::string(source.name) + ".avi")).string();
}

std::string OutputPath(const char* name) { return (BenchDir() / name).string(); }

// Written once by ffmpeg, kept for later runs.
void MakeSource(const Source& source) {
  const std::string path = SourcePath(source);
  if (std::filesystem::exists(path)) return;
  const std::string command =
      "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v " +
      std::to_string(kFrames) + " " + source.encoder + " '" + path + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void Finish(benchmark::State& state) {
  state.counters["fps"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ffmpeg(benchmark::State& state, const Source& source) {
  MakeSource(source);
  const std::string command = "ffmpeg -v error -nostdin -y -i '" + SourcePath(source) +
                              "' -f rawvideo -pix_fmt uyvy422 '" + OutputPath("ffmpeg.raw") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  Finish(state);
}

void Convert(benchmark::State& state, const Source& source, bool flushed) {
  MakeSource(source);
  AviToFrmJob job;
  job.source = SourcePath(source);
  job.destination = OutputPath("run.frm");
  job.pictureType = PictureType::kUyvy8;
  RunObserver quiet;
  skipFlush = !flushed;
  for (auto _ : state) {
    if (!ConvertAviToFrm(job, quiet).Finished()) state.SkipWithError("run failed");
  }
  skipFlush = false;
  Finish(state);
}

// What showing the first frame costs: the file opened, its frame decoder
// made and frame 0 delivered, then all released.
void BM_OpenFirstFrame(benchmark::State& state, const Source& source) {
  MakeSource(source);
  const std::string path = SourcePath(source);
  for (auto _ : state) {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
      state.SkipWithError("no video stream");
      break;
    }
    PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
    if (decoder == nullptr || AVIStreamGetFrame(decoder, 0) == nullptr) {
      state.SkipWithError("no first frame");
    }
    if (decoder != nullptr) AVIStreamGetFrameClose(decoder);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
  }
}

void BM_RunWithFlush(benchmark::State& state, const Source& source) {
  Convert(state, source, true);
}

void BM_RunWithoutFlush(benchmark::State& state, const Source& source) {
  Convert(state, source, false);
}

void Register() {
  for (const Source& source : kSources) {
    for (const auto& [name, function] :
         {std::pair{"ffmpeg_uyvy422/", &BM_Ffmpeg}, std::pair{"run_with_flush/", &BM_RunWithFlush},
          std::pair{"run_without_flush/", &BM_RunWithoutFlush}}) {
      benchmark::RegisterBenchmark((std::string(name) + source.name).c_str(), function, source)
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1)
          ->Repetitions(3)
          ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark((std::string("open_first_frame/") + source.name).c_str(),
                                 BM_OpenFirstFrame, source)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
