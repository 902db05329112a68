#pragma once

// What a frame decoder of the AVI layer gives: every position of a video
// stream as a packed bottom-up 24-bit DIB (a 40-byte BITMAPINFOHEADER with
// a positive height, then the rows), whatever the stream holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "frame/yuv422_layout.h"

// A chunk that held fewer bytes than its frame's image needs.
struct AviShortChunk {
  uint64_t held = 0;
  uint64_t needed = 0;
};

// The largest delivered frame, checked before anything is allocated for it.
inline constexpr uint64_t kMaxFrameBytes = uint64_t{512} << 20;

// How a stream holds its samples, for the streams whose pixels an FRM
// record can take as they are.
struct AviNativeForm {
  enum class Samples : uint8_t {
    kPacked422,  // pairs of pixels in four bytes, as `layout` orders them
    kPlanar422,  // planes of Y, U and V, U and V of half the width
    kGrey,       // one sample a pixel (a grey level or a Bayer mosaic's)
    kRgb565,     // little-endian 16-bit words, red in bits 15-11
    kBgr0,       // blue, green, red and a byte unused
  };
  Samples samples = Samples::kGrey;
  Yuv422Layout layout = kUyvyLayout;  // kPacked422
  // kGrey: significant bits of a sample; 8: a byte each, else a
  // little-endian 16-bit word each.
  unsigned bits = 8;

  friend bool operator==(const AviNativeForm&, const AviNativeForm&) = default;
};

// A frame's samples in its stream's form, the top line first: row r of
// plane p at planes[p] + r * strides[p] (a stride may be negative).
struct AviNativeFrame {
  AviNativeForm form;
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* planes[3] = {};
  std::ptrdiff_t strides[3] = {};
};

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
  // The form of the stream's samples, when an FRM record can take them as
  // they are; none for any other stream.
  virtual std::optional<AviNativeForm> NativeForm() const { return std::nullopt; }
  // The frame at `entry` in that form, as Frame gives it otherwise; null
  // when it cannot be delivered or the stream has no such form. Valid until
  // the next call of either.
  virtual const AviNativeFrame* NativeFrame(std::size_t /*entry*/) { return nullptr; }
};
