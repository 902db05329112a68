#pragma once

#include <optional>

#include <pybind11/pybind11.h>

#include "frame/bayer_picture.h"
#include "frame/picture_type.h"

// A picture type given from Python: a name as torvex-convert's --type takes
// it ("UYVY", "raw-10") or a code 0..10. Raises ValueError for anything else.
PictureType PictureTypeArgument(const pybind11::handle& value);

// The mosaic of bayer=: a pattern name ("RGGB", "BGGR", "GRBG", "GBRG"),
// demosaiced by gradient-corrected interpolation, or "PATTERN:bilinear";
// none for None. Raises ValueError for anything else.
std::optional<Demosaicing> DemosaicingArgument(const pybind11::handle& value);
