#include "convert/file_kind.h"

#include "frame/ascii_case.h"

namespace {

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Byte comparisons are exact for UTF-8 names: ASCII bytes never occur inside
// a multibyte character, so no match begins within one and folding ASCII
// letters leaves every other character as it is.
std::size_t FindLastIgnoringCase(std::string_view name, std::string_view marker) {
  if (marker.size() > name.size()) return std::string_view::npos;
  for (std::size_t at = name.size() - marker.size() + 1; at-- > 0;) {
    if (EqualIgnoringCase(name.substr(at, marker.size()), marker)) return at;
  }
  return std::string_view::npos;
}

FileKind FileKindOfPath(std::string_view path) {
  const std::string_view name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    if (EqualIgnoringCase(extension, ".frm")) return kFileKindFrm;
    if (EqualIgnoringCase(extension, ".avi")) return kFileKindAvi;
  }
  if (FindLastIgnoringCase(name, ".frm") != std::string_view::npos) return kFileKindFrm;
  if (FindLastIgnoringCase(name, ".avi") != std::string_view::npos) return kFileKindAvi;
  return kFileKindUnknown;
}
