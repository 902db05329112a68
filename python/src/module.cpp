#include <pybind11/pybind11.h>

#include "convert/file_kind.h"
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
    case kFileKindFrm: return OpenFrmCapture(path);
    case kFileKindAvi: return OpenAviVideo(path);
    default: break;
  }
  throw TorvexError(TorvexError::Kind::kRead, "neither an FRM nor an AVI file name", path, {});
}

}  // namespace

// The package's torvex/__init__.py wraps these with the documented
// signatures; paths arrive as the system's bytes.
PYBIND11_MODULE(_torvex, module) {
  RegisterErrors(module);
  RegisterFrmCapture(module);
  RegisterAviVideo(module);
  RegisterFileInfo(module);
  RegisterFrmWriting(module);
  RegisterConversion(module);
  module.def("open", &OpenFile, py::arg("path"));
}
