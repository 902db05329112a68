#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/bayer_pattern.h"

// Row demosaicers: each writes `width` BGR pixels (3 x width bytes) for
// mosaic row y from the rows around it. A sample is a byte (`bits` 8) or a
// big-endian 16-bit word whose low `bits` (10 or 12) hold it; the colours
// come out reduced to 8 bits as the grey decoding reduces a sample (the
// high bits of the value kept, the low ones dropped), so every sample's own
// colour is its grey value.
struct BayerRowWindow {
  // Rows y-2 .. y+2, each `width` samples, mirrored at the picture's first
  // and last rows (row -k is row k, row h-1+k is row h-1-k).
  std::array<const uint8_t*, 5> rows{};
  // Bilinear: the other row of y's block of 2 x 2 samples.
  const uint8_t* partner = nullptr;
  // Bilinear: y is one of the picture's first two or last two rows, whose
  // blocks are copied.
  bool edgeRow = false;
};

// Gradient-corrected linear interpolation with the fixed 5 x 5 kernels of
// Malvar, He and Cutler: sums of samples in sixteenths, rounded (+8 >> 4)
// and clamped to the sample's range. Columns are mirrored as rows are.
void DemosaicMalvarRowPlain(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                            std::size_t width, uint8_t* bgr);
// The same with AVX2 vectors; only where CpuHasAvx2().
void DemosaicMalvarRowAvx2(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                           std::size_t width, uint8_t* bgr);
// The fastest of these that this processor runs, chosen on the first call.
void DemosaicMalvarRow(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                       std::size_t width, uint8_t* bgr);

// libswscale's bilinear Bayer conversion: inside, the means (rounded down)
// of the two or four nearest samples of each missing colour; in the blocks
// of 2 x 2 samples along the edges (the first and last two rows and
// columns) every pixel takes the block's red and blue, and the green sites'
// mean where it has no green. Of an odd width, the last two columns form a
// block as the last two rows of an odd height do in libswscale.
void DemosaicBilinearRowPlain(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                              std::size_t width, uint8_t* bgr);
// The same with AVX2 vectors; only where CpuHasAvx2().
void DemosaicBilinearRowAvx2(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                             std::size_t width, uint8_t* bgr);
// The fastest of these that this processor runs, chosen on the first call.
void DemosaicBilinearRow(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                         std::size_t width, uint8_t* bgr);

// The sample index that index `i` of a line of `n` samples reads: mirrored
// about the first and last sample, so the colour of every index is kept
// (a line of one sample reads it for every index).
std::size_t MirroredIndex(std::ptrdiff_t i, std::size_t n);

// The other line of index `i`'s pair of 2 x 2 blocks in a line of `n`:
// i ^ 1, but for the last two of an odd `n`, which pair with each other.
std::size_t BlockPartner(std::size_t i, std::size_t n);
