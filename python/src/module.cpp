#include <dlfcn.h>

#include <filesystem>

#include <pybind11/pybind11.h>

#include "convert/file_kind.h"
#include "platform/avi/codec_module_loader.h"
#include "python/src/avi_video.h"
#include "python/src/conversion.h"
#include "python/src/errors.h"
#include "python/src/file_info.h"
#include "python/src/frm_capture.h"
#include "python/src/frm_writing.h"

namespace py = pybind11;

namespace {

py::object OpenFile(const std::string& path) {
  switch (FileKindOfPath(path)) {
    case kFileKindFrm:
      return OpenFrmCapture(path);
    case kFileKindAvi:
      return OpenAviVideo(path);
    default:
      break;
  }
  throw TorvexError(TorvexError::Kind::kRead, "neither an FRM nor an AVI file name", path, {});
}

// The codec module lies where the programs' folder names it, which from a
// Python extension is not python3's folder but the extension's own.
void FindCodecModuleFromExtension() {
  Dl_info extension{};
  if (dladdr(reinterpret_cast<const void*>(&FindCodecModuleFromExtension), &extension) == 0 ||
      extension.dli_fname == nullptr) {
    return;
  }
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::absolute(extension.dli_fname, error).parent_path();
  if (!error) SetCodecModulePath((folder / TORVEX_CODEC_MODULE_FROM_PACKAGE).lexically_normal());
}

}  // namespace

// The package's torvex/__init__.py wraps these with the documented
// signatures; paths arrive as the system's bytes.
PYBIND11_MODULE(_torvex, module) {
  FindCodecModuleFromExtension();
  RegisterErrors(module);
  RegisterFrmCapture(module);
  RegisterAviVideo(module);
  RegisterFileInfo(module);
  RegisterFrmWriting(module);
  RegisterConversion(module);
  module.def("open", &OpenFile, py::arg("path"));
}
