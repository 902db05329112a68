#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/bitmap24.h"

// Rows [first, end) of a picture split into bands.
struct RowBand {
  std::size_t first = 0;
  std::size_t end = 0;
};

// How many bands a picture of width x height is split into for `workers`
// threads: a few per worker, each big enough to outweigh handing it over.
std::size_t BandCount(int32_t width, int32_t height, unsigned workers);

// Band `band` of `bands` over `height` rows; the bands cover the rows in
// order, without gaps, and differ in size by at most one row.
RowBand BandRows(int32_t height, std::size_t bands, std::size_t band);

// DecodeFrmPicture for output rows [band.first, band.end) of `output` (in
// frame order: with the flip they lie at the top of the bitmap): the same
// bytes the whole-picture call gives those rows.
void DecodeFrmPictureBand(int32_t pictureType, int32_t width, int32_t height,
                          std::span<const uint8_t> picture, const Bitmap24View& output,
                          bool flipVertical, RowBand band);
