/*
 * Carries C++ failures over into the exception classes that torvex._errors defines in Python. Code
 * without the GIL throws TorvexError, which the registered translator turns into an instance; code
 * that holds it can build one with MakeError and raise it.
 */
#include "python/src/errors.h"

namespace py = pybind11;

py::object ErrorClass(const char* name) { return py::module_::import("torvex._errors").attr(name); }

py::object MakeError(const char* name, const std::string& message, const std::string& file,
                     const std::string& cause, int systemError, std::optional<int64_t> position) {
  const auto text = [](const std::string& value) -> py::object {
    if (value.empty()) return py::none();
    // Paths need not be valid UTF-8. The file system decoding keeps odd bytes as surrogates, so
    // Python can turn the text back into the same path.
    return py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
  };
  return ErrorClass(name)(py::str(message), text(file), text(cause),
                          systemError != 0 ? py::object(py::int_(systemError)) : py::none(),
                          position ? py::object(py::int_(*position)) : py::none());
}

void RaiseError(const py::object& error) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

void RegisterErrors(py::module_& module) {
  for (const char* name : {"Error", "ReadError", "WriteError", "ConversionError"}) {
    module.attr(name) = ErrorClass(name);
  }
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // Exceptions of other types leave this function again, and pybind11 offers them to its other
      // translators.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const TorvexError& error) {
      const py::object instance =
          MakeError(error.kind == TorvexError::Kind::kRead ? "ReadError" : "WriteError",
                    error.what(), error.file, error.cause, error.systemError, std::nullopt);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
    }
  });
}
