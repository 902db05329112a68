#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/picture_type.h"

struct Yuv {
  uint8_t y = 0;
  uint8_t u = 0;
  uint8_t v = 0;
  friend bool operator==(const Yuv&, const Yuv&) = default;
};

// Full-range BT.601 in double precision, truncated.
Yuv RgbToYuv(uint8_t red, uint8_t green, uint8_t blue);

// Header values and sizes of one record of `type`; none for a code outside
// 0..10.
struct FrmRecordSizing {
  PictureType pictureType;
  int32_t width;  // as given
  int32_t height;
  int16_t bitDepth;
  std::string_view typeName;
  uint64_t rowBytes;      // FrmRowBytes: what EncodeFrmRow gives for this width
  uint64_t pictureBytes;  // rowBytes x height
  uint32_t fill;          // 0..63, up to the next multiple of 64
  uint64_t dataSize;      // pictureBytes + fill; may not fit the header
};
std::optional<FrmRecordSizing> SizeFrmRecord(PictureType type, int32_t width, int32_t height);

// The header of a record of `sizing` numbered `frameNumber`, its reserved
// fields 0; none when the sizing's dataSize does not fit the header.
std::optional<FrmFrameHeader> FrmHeaderOf(const FrmRecordSizing& sizing, int32_t frameNumber);

// Encodes one row of `width` BGR pixels into `rowBuffer` (at least
// FrmRowBytes long) and returns the bytes written, FrmRowBytes(type, width);
// 0 for a code outside 0..10.
std::size_t EncodeFrmRow(PictureType type, const uint8_t* sourceRow, int32_t width,
                         uint8_t* rowBuffer);

// Encodes FRM rows [firstRow, endRow) of the picture in `source` into
// `data`, the data of one record: row r at r x rowBytes. FRM row r comes
// from source row r, or from source row height-1-r with the flip. Rows past
// the picture's height are not encoded. False, and nothing written, when
// `data` cannot hold the rows.
bool EncodeFrmRows(PictureType type, const ConstBitmap24View& source, bool flipVertical,
                   std::size_t firstRow, std::size_t endRow, std::span<uint8_t> data);

// Writes a record's fill behind its encoded picture in `data`: the start of
// the last row, zeros past that row. False, and nothing written, when
// `data` is shorter than the sizing's dataSize.
bool WriteFrmFill(const FrmRecordSizing& sizing, std::span<uint8_t> data);

// The whole data of one record: every row of the picture, then the fill.
// False, and nothing written, for a size without a record (SizeFrmRecord)
// or `data` shorter than the record's dataSize.
bool EncodeFrmPicture(PictureType type, const ConstBitmap24View& source, bool flipVertical,
                      std::span<uint8_t> data);
