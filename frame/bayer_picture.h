#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/bayer_pattern.h"
#include "frame/bitmap24.h"
#include "frame/picture_type.h"

// Whether records of `type` can hold a mosaic: RAW-8, RAW-10 and RAW-12.
bool IsMosaicType(PictureType type);

// How a mosaic picture is turned into colour.
struct Demosaicing {
  BayerPattern pattern = BayerPattern::kRggb;
  DemosaicMethod method = DemosaicMethod::kMalvar;
};

// Decodes frame rows [firstRow, endRow) of a RAW picture (`type` a mosaic
// type) as a mosaic into `output`, as DecodeFrmPicture lays out frame rows:
// frame row r at output row r, or height-1-r with the flip. The pattern
// names the colours of frame row 0 whatever the flip. The mosaic is the
// part of the picture that lies in the output and whose rows `picture`
// holds whole; output pixels outside it become black. Every pixel depends
// on the whole mosaic, so bands of rows decoded apart give the bytes of the
// whole picture. False, and nothing written, for a type that is not a
// mosaic type or an output without pixels.
bool DemosaicFrmPicture(PictureType type, const Demosaicing& demosaicing, int32_t width,
                        int32_t height, std::span<const uint8_t> picture,
                        const Bitmap24View& output, bool flipVertical, std::size_t firstRow,
                        std::size_t endRow);

// Encodes FRM row `row` of a mosaic of `pattern` from `width` BGR pixels:
// each pixel gives the colour its filter passes, RAW-8 as that byte, RAW-10
// and RAW-12 as a big-endian word holding it shifted up to the sample's
// range (v << 2, v << 4), its low bits 0. Returns the bytes written,
// FrmRowBytes(type, width); 0 for a type that is not a mosaic type.
std::size_t EncodeBayerRow(PictureType type, BayerPattern pattern, std::size_t row,
                           const uint8_t* sourceRow, int32_t width, uint8_t* rowBuffer);

// EncodeFrmRows for a mosaic type: FRM rows [firstRow, endRow) of the
// picture in `source` as rows of `pattern`, each from the source row the
// flip gives. False, and nothing written, when `data` cannot hold the rows
// or the type is not a mosaic type; no rows to encode are no failure.
bool EncodeBayerRows(PictureType type, BayerPattern pattern, const ConstBitmap24View& source,
                     bool flipVertical, std::size_t firstRow, std::size_t endRow,
                     std::span<uint8_t> data);
