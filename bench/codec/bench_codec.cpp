// 1080p MJPEG and H264 AVI files to UYVY FRM files: our run, with its
// flush after every record and without it, against ffmpeg's decode of the
// same file to uyvy422, all writing into the same folder (TMPDIR).

#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/avi_to_frm.h"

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
