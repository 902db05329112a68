/*
 * Serves a file's bytes in order through one position that Read and Skip share.
 */
#include "convert/descriptor_record_source.h"

#include <algorithm>

#include "platform/file/posix_io.h"

std::size_t DescriptorRecordSource::Read(std::span<uint8_t> into) {
  if (position_ >= length_ || error_ != 0) return 0;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<uint64_t>(into.size(), length_ - position_));
  const IoResult got = ReadFullyAt(descriptor_, into.first(wanted), position_);
  error_ = got.error;
  position_ += got.done;
  return got.done;
}

uint64_t DescriptorRecordSource::Skip(uint64_t bytes) {
  const uint64_t held = position_ < length_ ? std::min(bytes, length_ - position_) : 0;
  // Moves past the end too: at 90 of 100, skipping 20 returns 10 and leaves 110, so Read gives 0.
  position_ += bytes;
  return held;
}
