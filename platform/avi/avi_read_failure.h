#pragma once

// Why an AVI file could not be read: where (a file offset), in what (a
// chunk, an index entry, a stream), what was expected there and what was
// found instead.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

struct AviReadFailure {
  enum class Kind {
    kSystem,  // the system refused to open or read the file
    kFormat,   // the bytes are no AVI file this reader can take
    kStopped,  // a stop was asked for before the reading ended
  };

  Kind kind = Kind::kFormat;
  uint64_t offset = 0;
  std::string subject;
  std::string expected;
  std::string found;

  // "offset 12, chunk 'hdrl': expected 4 bytes of list type, found 2"
  std::string Text() const;
};

// The reading stopped at `offset` in `subject`, as asked.
AviReadFailure StoppedReading(uint64_t offset, std::string subject);

// A chunk or list id for failure texts: 'strh', or 0x0000AB12 when it has
// bytes that do not print.
std::string FourCcText(uint32_t code);

// A value read from a file, or why it could not be read.
template <typename T>
class AviParsed {
 public:
  AviParsed(T value) : value_(std::move(value)) {}
  AviParsed(AviReadFailure failure) : failure_(std::move(failure)) {}

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const AviReadFailure& Failure() const { return failure_; }

 private:
  std::optional<T> value_;
  AviReadFailure failure_;
};
