#include "convert/file_kind.h"

// A byte search is exact for UTF-8 paths: '.' (0x2E) never occurs inside a
// multibyte UTF-8 character, so no match can begin within one.
FileKind FileKindOfPath(std::string_view path) {
  if (path.find(".frm") != std::string_view::npos) return kFileKindFrm;
  if (path.find(".avi") != std::string_view::npos) return kFileKindAvi;
  return kFileKindUnknown;
}
