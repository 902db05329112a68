#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/bayer_demosaic_rows.h"

// Pixels [from, to) of the plain rows, for the vector rows' edges and ends.
void DemosaicMalvarPixels(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                          std::size_t width, std::size_t from, std::size_t to, uint8_t* bgr);
void DemosaicBilinearPixels(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                            std::size_t width, std::size_t from, std::size_t to, uint8_t* bgr);
