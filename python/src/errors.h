#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

// A failure that becomes one of torvex's Python exceptions: the message,
// the file and the cause.
class TorvexError : public std::runtime_error {
 public:
  enum class Kind { kRead, kWrite };

  TorvexError(Kind kind, std::string message, std::string file, std::string cause,
              int systemError = 0)
      : std::runtime_error(message),
        kind(kind),
        file(std::move(file)),
        cause(std::move(cause)),
        systemError(systemError) {}

  Kind kind;
  std::string file;
  std::string cause;
  int systemError;
};

// The Python exception class `name` of torvex._errors.
pybind11::object ErrorClass(const char* name);

// An instance of torvex._errors' class `name`.
pybind11::object MakeError(const char* name, const std::string& message, const std::string& file,
                           const std::string& cause, int systemError,
                           std::optional<int64_t> position);

// Raises `error`, an exception instance, in Python.
[[noreturn]] void RaiseError(const pybind11::object& error);

// Turns TorvexError into torvex.ReadError and torvex.WriteError.
void RegisterErrors(pybind11::module_& module);
