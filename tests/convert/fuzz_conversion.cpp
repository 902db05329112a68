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
#include <string>
#include <string_view>

#include "convert/run_setup.h"
#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/no_status.h"
#include "platform/file/exceptions.h"
#include "platform/message/message_box.h"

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

ConversionSettings Settings(const std::string& source, const std::string& destination,
                            uint8_t choice) {
  ConversionSettings settings;
  settings.sourcePath = source;
  settings.destinationPath = destination;
  settings.sourceKind = source.ends_with(".frm") ? kFileKindFrm : kFileKindAvi;
  settings.destinationKind = destination.ends_with(".frm") ? kFileKindFrm : kFileKindAvi;
  settings.flipVertical = choice & 1;
  // Positions 0 ... 6, and 7 for a list without a selection.
  settings.pictureSelection = (choice >> 1) % 8 == 7 ? -1 : (choice >> 1) % 8;
  settings.frameRateMilli = 1 + ((choice >> 5) & 1) * 29999;
  return settings;
}

template <typename Run>
bool Finished(Run run) {
  try {
    return run();
  } catch (const CException&) {
    return false;
  }
}

void LimitOutput(rlim_t bytes) {
  const rlimit limit{bytes, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The last message a run showed.
std::string& LastMessage() {
  static std::string text;
  return text;
}

// Done at the first input: libFuzzer installs its own SIGXFSZ handler after
// its initialisation hook.
bool HoldOutputsAndMessages() {
  std::signal(SIGXFSZ, SIG_IGN);
  LimitOutput(kOutputLimit);
  SetMessageBoxHandler([](const std::string& text, unsigned) {
    LastMessage() = text;
    return IDOK;
  });
  return true;
}

// Converts an AVI file that a run wrote back to FRM, with neither limit:
// it must finish.
void ConvertBack(const std::string& avi, uint8_t choice) {
  holdingAllocations = false;
  LimitOutput(RLIM_INFINITY);
  NoStatus status;
  LastMessage().clear();
  if (!Finished(
          [&] { return ConvertAviToFrm(Settings(avi, InFolder("back.frm"), choice), status); })) {
    std::fprintf(stderr, "%s does not convert back: %s\n", avi.c_str(), LastMessage().c_str());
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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool held = HoldOutputsAndMessages();
  if (size == 0 || !held) return 0;
  holdingAllocations = true;
  const uint8_t choice = data[0];
  NoStatus status;

  const std::string frm = InFolder("in.frm");
  WriteSource(frm, data + 1, size - 1);
  FrmToAviOptions options;
  if (choice & 0x80) options.fileByteLimit = kSmallSplit;
  const bool written = Finished(
      [&] { return ConvertFrmToAvi(Settings(frm, InFolder("out.avi"), choice), status, options); });
  if (written) {
    // A pictureSelection of -1 has no FRM type to write: take UYVY.
    const uint8_t back = (choice >> 1) % 8 == 7 ? choice & 0xF1 : choice;
    for (const fs::directory_entry& entry : fs::directory_iterator(FolderPath())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("out") && name.ends_with(".avi"))
        ConvertBack(entry.path().string(), back);
    }
  }

  const std::string avi = InFolder("in.avi");
  WriteSource(avi, data + 1, size - 1);
  Finished([&] { return ConvertAviToFrm(Settings(avi, InFolder("out.frm"), choice), status); });

  for (const fs::directory_entry& entry : fs::directory_iterator(FolderPath())) {
    fs::remove(entry.path());
  }
  holdingAllocations = false;
  return 0;
}
