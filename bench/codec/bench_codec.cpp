// 1080p MJPEG and H.264 AVI files to UYVY FRM files: our run, with its
// flush after every record and without it, against ffmpeg's decode of the
// same file to uyvy422, all writing into the same folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/avi_to_frm.h"
#include "frame/frm_frame_header.h"
#include "frame/frm_picture_encode.h"
#include "platform/avi/avi_file_services.h"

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

class NoStatus : public StatusDisplay {
 public:
  void ShowPhase(RunPhase) override {}
  void ShowTypeName(std::string_view) override {}
  void ShowTotal(int64_t) override {}
  void ShowFrameCounter(int64_t) override {}
};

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

void BM_RunWithFlush(benchmark::State& state, const Source& source) {
  MakeSource(source);
  ConversionSettings settings;
  settings.sourcePath = SourcePath(source);
  settings.destinationPath = OutputPath("run.frm");
  settings.pictureSelection = 0;
  NoStatus status;
  for (auto _ : state) {
    if (!ConvertAviToFrm(settings, status)) state.SkipWithError("run failed");
  }
  Finish(state);
}

// The run's frames and encoding, each record in one write and nothing
// flushed.
bool ConvertWithoutFlush(const std::string& source, const std::string& destination) {
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, source.c_str(), OF_READ, nullptr) != AVIERR_OK) return false;
  PAVISTREAM stream = nullptr;
  bool ok = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK;
  PGETFRAME decoder = ok ? AVIStreamGetFrameOpen(stream, nullptr) : nullptr;
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ok = decoder != nullptr && out >= 0;
  std::vector<uint8_t> record;
  const int32_t length = ok ? AVIStreamLength(stream) : 0;
  for (int32_t i = 0; ok && i < length; ++i) {
    const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, i));
    if (dib == nullptr) break;
    BITMAPINFOHEADER bitmap;
    std::copy(dib, dib + sizeof bitmap, reinterpret_cast<uint8_t*>(&bitmap));
    const FrmRecordSizing sizing =
        *SizeFrmRecord(PictureType::kUyvy8, bitmap.biWidth, bitmap.biHeight);
    FrmFrameHeader header;
    header.width = bitmap.biWidth;
    header.height = bitmap.biHeight;
    header.bitDepth = sizing.bitDepth;
    header.frameNumber = i;
    header.dataSize = static_cast<uint32_t>(sizing.dataSize);
    const FrmHeaderBytes headerBytes = SerializeFrmHeader(header);
    record.assign(headerBytes.begin(), headerBytes.end());
    record.resize(kFrmHeaderSize + sizing.dataSize);
    const ConstBitmap24View picture{dib + sizeof bitmap, bitmap.biWidth, bitmap.biHeight,
                                    Bitmap24Stride(bitmap.biWidth)};
    EncodeFrmPicture(PictureType::kUyvy8, picture, true, std::span(record).subspan(kFrmHeaderSize));
    ok = ::write(out, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  }
  if (out >= 0) ::close(out);
  if (decoder != nullptr) AVIStreamGetFrameClose(decoder);
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  return ok;
}

void BM_RunWithoutFlush(benchmark::State& state, const Source& source) {
  MakeSource(source);
  for (auto _ : state) {
    if (!ConvertWithoutFlush(SourcePath(source), OutputPath("noflush.frm"))) {
      state.SkipWithError("conversion failed");
    }
  }
  Finish(state);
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
