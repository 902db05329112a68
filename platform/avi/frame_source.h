#pragma once

// What a frame decoder of the AVI layer gives: every position of a video
// stream as a packed bottom-up 24-bit DIB (a 40-byte BITMAPINFOHEADER with
// a positive height, then the rows), whatever the stream holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A chunk that held fewer bytes than its frame's image needs.
struct AviShortChunk {
  uint64_t held = 0;
  uint64_t needed = 0;
};

// The largest delivered frame, checked before anything is allocated for it.
inline constexpr uint64_t kMaxFrameBytes = uint64_t{512} << 20;

class AviFrameSource {
 public:
  virtual ~AviFrameSource() = default;
  // The frame at `entry` (0-based in the stream's index); null when it
  // cannot be delivered. Valid until the next call.
  virtual const uint8_t* Frame(std::size_t entry) = 0;
  // Why the last call of Frame gave none.
  virtual std::string LastFailure() const = 0;
  // Whether the frame last delivered shows an earlier picture because its
  // own chunk gave none.
  virtual bool LastFrameDamaged() const { return false; }
  // The chunk of the frame last delivered, when it was completed with black
  // because the chunk held fewer bytes than the image.
  virtual std::optional<AviShortChunk> LastShortChunk() const { return std::nullopt; }
  // Whether the stream's format is an 8-bit bitmap without its colour
  // table, read as grey.
  virtual bool ColourTableMissing() const { return false; }
};
