// libFuzzer target: any bytes through both conversions, end to end, with
// the files in a temporary folder. The first byte chooses the settings; the
// rest is the source, once as an FRM file and once as an AVI file. An AVI
// file that a finished run wrote must convert back to FRM. As on a small
// machine, output files are held to 1 MiB (a write past that fails as on a
// full disk) and allocations above 2 MiB fail, so that the few bytes of a
// header claiming a frame of hundreds of MiB cost no more than a small one.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_setup.h"
#include "frame/picture_type.h"
#include "platform/avi/codec_module_loader.h"

namespace fs = std::filesystem;

namespace {

constexpr rlim_t kOutputLimit = 1 << 20;
constexpr std::size_t kLargestAllocation = 2 << 20;
// Output files of at most 64 KiB, to split small captures.
constexpr uint64_t kSmallSplit = 1 << 16;

// Set while an input runs: libFuzzer's own allocations are not held.
std::atomic<bool> holdingAllocations{false};

bool Allowed(std::size_t size) { return size <= kLargestAllocation || !holdingAllocations; }

// The folder of this process's files, removed at exit.
class Folder {
 public:
  Folder() {
    std::string name = (fs::temp_directory_path() / "torvex-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    path_ = name;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& FolderPath() {
  static const Folder folder;
  return folder.Path();
}

std::string InFolder(const std::string& name) { return (FolderPath() / name).string(); }

void WriteSource(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The types of the dialog's list positions 0 ... 6, and none for 7.
std::optional<PictureType> TypeOf(uint8_t choice) {
  return PictureTypeForSelection((choice >> 1) % 8 == 7 ? -1 : (choice >> 1) % 8);
}

FrmToAviJob ToAvi(const std::string& source, const std::string& destination, uint8_t choice) {
  FrmToAviJob job;
  job.source = source;
  job.destination = destination;
  job.flipVertical = (choice & 1) != 0;
  job.pictureType = TypeOf(choice);
  job.frameRate.rate = 1 + ((choice >> 5) & 1) * 29999;
  if (choice & 0x80) job.fileByteLimit = kSmallSplit;
  return job;
}

AviToFrmJob ToFrm(const std::string& source, const std::string& destination, uint8_t choice) {
  AviToFrmJob job;
  job.source = source;
  job.destination = destination;
  job.flipVertical = (choice & 1) != 0;
  job.pictureType = TypeOf(choice);
  return job;
}

void LimitOutput(rlim_t bytes) {
  const rlimit limit{bytes, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Done at the first input: libFuzzer installs its own SIGXFSZ handler after
// its initialisation hook.
bool HoldOutputs() {
  std::signal(SIGXFSZ, SIG_IGN);
  LimitOutput(kOutputLimit);
  return true;
}

// Converts an AVI file that a run wrote back to FRM, with neither limit:
// it must finish.
void ConvertBack(const std::string& avi, uint8_t choice) {
  holdingAllocations = false;
  LimitOutput(RLIM_INFINITY);
  RunObserver quiet;
  const RunResult back = ConvertAviToFrm(ToFrm(avi, InFolder("back.frm"), choice), quiet);
  if (!back.Finished()) {
    std::fprintf(stderr, "%s does not convert back: %s\n", avi.c_str(),
                 back.failures.empty() ? "" : RunFailureText(back.failures.back()).c_str());
    std::abort();
  }
  LimitOutput(kOutputLimit);
  holdingAllocations = true;
}

}  // namespace

void* operator new(std::size_t size) {
  void* memory = Allowed(size) ? std::malloc(size == 0 ? 1 : size) : nullptr;
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allowed(size) ? std::malloc(size == 0 ? 1 : size) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpRuns({});
  // Opened before the first input, so that its coverage counts from the
  // start.
  LoadCodecModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool held = HoldOutputs();
  if (size == 0 || !held) return 0;
  holdingAllocations = true;
  const uint8_t choice = data[0];
  RunObserver quiet;

  const std::string frm = InFolder("in.frm");
  WriteSource(frm, data + 1, size - 1);
  if (ConvertFrmToAvi(ToAvi(frm, InFolder("out.avi"), choice), quiet).Finished()) {
    // List position 7 has no FRM type to write: take UYVY.
    const uint8_t back = (choice >> 1) % 8 == 7 ? choice & 0xF1 : choice;
    for (const fs::directory_entry& entry : fs::directory_iterator(FolderPath())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("out") && name.ends_with(".avi"))
        ConvertBack(entry.path().string(), back);
    }
  }

  const std::string avi = InFolder("in.avi");
  WriteSource(avi, data + 1, size - 1);
  ConvertAviToFrm(ToFrm(avi, InFolder("out.frm"), choice), quiet);

  for (const fs::directory_entry& entry : fs::directory_iterator(FolderPath())) {
    fs::remove(entry.path());
  }
  holdingAllocations = false;
  return 0;
}
