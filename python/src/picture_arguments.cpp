/*
 * Converts loosely typed Python arguments into the picture type and demosaicing values used by the
 * C++ code. A wrong Python type raises TypeError, and an unknown name or out-of-range code raises
 * ValueError.
 */
#include "python/src/picture_arguments.h"

#include <string>

namespace py = pybind11;

PictureType PictureTypeArgument(const py::handle& value) {
  if (py::isinstance<py::str>(value)) {
    const std::string name = value.cast<std::string>();
    if (const std::optional<PictureType> type = PictureTypeFromName(name)) return *type;
    throw py::value_error("unknown picture type: " + name);
  }
  // Python's bool is a subclass of int, so without the second test True would be taken as code 1.
  if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
    const long long code = value.cast<long long>();
    if (code >= 0 && code <= 10) return static_cast<PictureType>(code);
    throw py::value_error("picture type codes are 0 to 10, not " + std::to_string(code));
  }
  throw py::type_error("a picture type is a name or a code");
}

std::optional<Demosaicing> DemosaicingArgument(const py::handle& value) {
  if (value.is_none()) return std::nullopt;
  if (!py::isinstance<py::str>(value)) throw py::type_error("bayer= takes a pattern name");
  const std::string text = value.cast<std::string>();
  // "RGGB:bilinear" splits at index 4. Without a colon, find gives npos and substr(0, npos)
  // returns the whole text as the pattern.
  const std::size_t colon = text.find(':');
  Demosaicing demosaicing;
  const std::optional<BayerPattern> pattern = BayerPatternFromName(text.substr(0, colon));
  if (!pattern) throw py::value_error("unknown Bayer pattern: " + text.substr(0, colon));
  demosaicing.pattern = *pattern;
  // With no suffix, the method keeps the default that Demosaicing is constructed with.
  if (colon != std::string::npos) {
    const std::optional<DemosaicMethod> method = DemosaicMethodFromName(text.substr(colon + 1));
    if (!method) throw py::value_error("unknown demosaicing method: " + text.substr(colon + 1));
    demosaicing.method = *method;
  }
  return demosaicing;
}
