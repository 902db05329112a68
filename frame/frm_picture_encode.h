#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frame/picture_type.h"

struct Yuv {
  uint8_t y = 0;
  uint8_t u = 0;
  uint8_t v = 0;
  friend bool operator==(const Yuv&, const Yuv&) = default;
};

// Full-range BT.601 in double precision, truncated.
Yuv RgbToYuv(uint8_t red, uint8_t green, uint8_t blue);

// Header values and sizes of one record written for a picture-type list
// position 0..6; none for any other position.
struct FrmRecordSizing {
  PictureType pictureType;
  int16_t bitDepth;
  std::string_view typeName;
  uint64_t rowBytes;      // what EncodeFrmRow gives for this width
  uint64_t pictureBytes;  // rowBytes x height
  uint32_t fill;          // 0..63, up to the next multiple of 64
  uint64_t dataSize;      // pictureBytes + fill; may not fit the header
};
std::optional<FrmRecordSizing> SizeFrmRecord(int32_t pictureSelection, int32_t width,
                                             int32_t height);

// Encodes one row of `width` BGR pixels into `rowBuffer` (at least
// rowBytes long) and returns the bytes written: 4 x ceil(w/2) for the pair
// types, w for RAW-8, 2w for RAW-10/12, 0 for w <= 0 or an unknown position.
std::size_t EncodeFrmRow(int32_t pictureSelection, const uint8_t* sourceRow, int32_t width,
                         uint8_t* rowBuffer);

// The fill after a frame's last row: the start of that row (still at the
// start of `rowBuffer`, `lastRowBytes` long), zeros past it. `rowBuffer`
// must hold at least max(lastRowBytes, fill) bytes; bytes past lastRowBytes
// are cleared. Returns the fill bytes to write.
std::span<const uint8_t> PrepareFrmFill(std::span<uint8_t> rowBuffer, std::size_t lastRowBytes,
                                        std::size_t fill);
