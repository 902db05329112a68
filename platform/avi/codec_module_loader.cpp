#include "platform/avi/codec_module_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "frame/byte_order.h"
#include "platform/avi/avi_file_services.h"
#include "platform/avi/avi_read_failure.h"
#include "platform/avi/dib_format.h"

namespace {

// The program's setting, given once at its start; applied where the module
// opens.
std::atomic<int> codecLogSetting{-1};  // -1 none given, 0 quiet, 1 shown

std::mutex modulePathMutex;
std::string modulePathSetting;  // empty: from the program's folder

std::string ModulePathSetting() {
  const std::scoped_lock lock(modulePathMutex);
  return modulePathSetting;
}

LoadedCodecModule Load() {
  std::string path = ModulePathSetting();
  if (path.empty()) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {nullptr, "no codec module: the program's own path: " + error.message()};
    // Only the folder is taken: the link of a program whose file was
    // replaced while it runs names the old file with " (deleted)" behind.
    path = (program.parent_path() / TORVEX_CODEC_MODULE_PATH).lexically_normal();
  }
  const std::string module = "no codec module (" + path + "): ";
  // Every symbol bound now: a module that lacks one fails here, not later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {nullptr, module + dlerror()};
  // Never closed: the decoders' threads and tables live as long as the
  // process.
  const auto entry = reinterpret_cast<CodecModuleEntry>(dlsym(handle, TORVEX_CODEC_MODULE_ENTRY));
  if (entry == nullptr) return {nullptr, module + dlerror()};
  CodecModuleSettings settings;
  if (const int log = codecLogSetting.load(); log >= 0) settings.codecLog = log == 1;
  return {entry(settings), {}};
}

// A codec stream's frames from the module's decoder, which reads through
// the services' reader, kept here as long as the decoder.
class ModuleFrames final : public AviFrameSource, public CodecChunkReader {
 public:
  explicit ModuleFrames(const AviReader& reader) : reader_(reader) {}

  const AviStreamDescription& Stream(std::size_t stream) const override {
    return reader_.Stream(stream);
  }
  const AviStreamIndex& Index(std::size_t stream) const override { return reader_.Index(stream); }
  bool ReadChunkData(const AviIndexEntry& entry, std::span<uint8_t> destination,
                     std::string& failure) const override {
    return reader_.ReadChunkData(entry, destination, failure);
  }

  const uint8_t* Frame(std::size_t entry) override { return frames_->Frame(entry); }
  std::string LastFailure() const override { return frames_->LastFailure(); }
  bool LastFrameDamaged() const override { return frames_->LastFrameDamaged(); }
  std::optional<AviShortChunk> LastShortChunk() const override {
    return frames_->LastShortChunk();
  }
  std::optional<AviNativeForm> NativeForm() const override { return frames_->NativeForm(); }
  const AviNativeFrame* NativeFrame(std::size_t entry) override {
    return frames_->NativeFrame(entry);
  }

  void Decode(std::unique_ptr<AviFrameSource> frames) { frames_ = std::move(frames); }

 private:
  const AviReader& reader_;
  std::unique_ptr<AviFrameSource> frames_;
};

}  // namespace

void SetCodecLog(bool shown) { codecLogSetting.store(shown ? 1 : 0); }

void SetCodecModulePath(std::string path) {
  const std::scoped_lock lock(modulePathMutex);
  modulePathSetting = std::move(path);
}

const LoadedCodecModule& LoadCodecModule() {
  static const LoadedCodecModule loaded = Load();
  return loaded;
}

OpenedCodecFrames OpenCodecFrames(const AviReader& reader, std::size_t stream) {
  const LoadedCodecModule& loaded = LoadCodecModule();
  if (loaded.module == nullptr) {
    const std::vector<uint8_t>& format = reader.Stream(stream).format;
    if (format.size() < sizeof(BITMAPINFOHEADER)) return {nullptr, loaded.failure};
    return {nullptr, "codec " + FourCcText(LoadLe32(&format[16])) + ": " + loaded.failure};
  }
  auto frames = std::make_unique<ModuleFrames>(reader);
  CodecFrames opened = loaded.module->Open(*frames, stream);
  if (!opened.frames) return {nullptr, std::move(opened.failure)};
  frames->Decode(std::move(opened.frames));
  return {std::move(frames), {}};
}

CodecEncoder OpenFfv1Encoder(const Ffv1Format& format) {
  const LoadedCodecModule& loaded = LoadCodecModule();
  if (loaded.module == nullptr) return {nullptr, "codec FFV1: " + loaded.failure};
  return loaded.module->OpenFfv1Encoder(format);
}
