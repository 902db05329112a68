/*
 * Turns one row of mosaic samples into BGR pixels, one column at a time. The row functions choose
 * between the vector and the plain version; the plain one runs the pixel loop over the whole row,
 * while the vector one calls the same loop for the columns it leaves out. Each pixel keeps its own
 * sample as one colour and estimates the other two from its neighbours, at full depth until the
 * final reduction to a byte.
 */
#include "frame/bayer_demosaic_rows.h"

#include <algorithm>

#include "frame/bayer_demosaic_pixels.h"
#include "frame/cpu_features.h"

namespace {

int Sample(const uint8_t* row, std::size_t x, unsigned bits) {
  if (bits == 8) return row[x];
  // The high byte comes first, and bits above the sample are masked off: with 10 bits, 0x07 0xFF
  // reads as 0x3FF.
  return (row[2 * x] << 8 | row[2 * x + 1]) & ((1 << bits) - 1);
}

// A sum in sixteenths of samples, rounded, clamped and reduced to 8 bits.
uint8_t Sixteenths(int sum, unsigned bits) {
  // Clamped before the narrowing, which would otherwise wrap: with 8 bits a sum of 4100 gives 256
  // and becomes 255, and -20 gives -1 and becomes 0.
  const int value = std::clamp((sum + 8) >> 4, 0, (1 << bits) - 1);
  return static_cast<uint8_t>(value >> (bits - 8));
}

uint8_t Reduced(int sample, unsigned bits) { return static_cast<uint8_t>(sample >> (bits - 8)); }

bool GreenAt(BayerRowColours colours, std::size_t x) { return (x % 2 == 0) == colours.greenFirst; }

// `rowChroma` is the colour between the row's greens, `otherChroma` the
// one of the rows above and below.
void Put(BayerRowColours colours, uint8_t rowChroma, uint8_t green, uint8_t otherChroma,
         uint8_t* pixel) {
  // In a red row the chroma beside the greens is red, so it goes last and the blue of the
  // neighbouring rows first.
  pixel[0] = colours.redRow ? otherChroma : rowChroma;
  pixel[1] = green;
  pixel[2] = colours.redRow ? rowChroma : otherChroma;
}

}  // namespace

std::size_t MirroredIndex(std::ptrdiff_t i, std::size_t n) {
  // A single sample would make the period 0, which % cannot divide by.
  if (n <= 1) return 0;
  const auto period = static_cast<std::ptrdiff_t>(2 * (n - 1));
  // The remainder of a negative index is negative, so the period is added once. With n = 5 the
  // period is 8: index -2 folds to 6 and reads 2, index 5 reads 3.
  const std::ptrdiff_t folded = (i % period + period) % period;
  return static_cast<std::size_t>(folded < static_cast<std::ptrdiff_t>(n) ? folded
                                                                          : period - folded);
}

std::size_t BlockPartner(std::size_t i, std::size_t n) {
  if (n <= 1) return 0;
  // With n = 5, indices 3 and 4 pair with each other; 4 ^ 1 would be 5, past the end.
  if (n % 2 != 0 && i + 2 >= n) return i + 1 == n ? n - 2 : n - 1;
  return i ^ 1;
}

void DemosaicMalvarPixels(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                          std::size_t width, std::size_t from, std::size_t to, uint8_t* bgr) {
  const auto& [up2, up1, row, down1, down2] = window.rows;
  for (std::size_t x = from; x < to; ++x) {
    const auto at = static_cast<std::ptrdiff_t>(x);
    const std::size_t left1 = MirroredIndex(at - 1, width);
    const std::size_t right1 = MirroredIndex(at + 1, width);
    const std::size_t left2 = MirroredIndex(at - 2, width);
    const std::size_t right2 = MirroredIndex(at + 2, width);
    const int c = Sample(row, x, bits);
    const int h1 = Sample(row, left1, bits) + Sample(row, right1, bits);
    const int h2 = Sample(row, left2, bits) + Sample(row, right2, bits);
    const int v1 = Sample(up1, x, bits) + Sample(down1, x, bits);
    const int v2 = Sample(up2, x, bits) + Sample(down2, x, bits);
    const int d1 = Sample(up1, left1, bits) + Sample(up1, right1, bits) +
                   Sample(down1, left1, bits) + Sample(down1, right1, bits);
    uint8_t* pixel = bgr + 3 * x;
    if (GreenAt(colours, x)) {
      // The weights of each kernel add up to 16 over its samples, here 10 + 16 - 4 - 8 + 2, so a
      // flat area keeps its value. At a green site h1 holds the row's chroma and v1 the other one.
      Put(colours, Sixteenths(10 * c + 8 * h1 - 2 * h2 - 2 * d1 + v2, bits), Reduced(c, bits),
          Sixteenths(10 * c + 8 * v1 - 2 * v2 - 2 * d1 + h2, bits), pixel);
    } else {
      Put(colours, Reduced(c, bits), Sixteenths(8 * c + 4 * (h1 + v1) - 2 * (h2 + v2), bits),
          Sixteenths(12 * c + 4 * d1 - 3 * (h2 + v2), bits), pixel);
    }
  }
}

void DemosaicBilinearPixels(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                            std::size_t width, std::size_t from, std::size_t to, uint8_t* bgr) {
  const uint8_t* above = window.rows[1];
  const uint8_t* row = window.rows[2];
  const uint8_t* below = window.rows[3];
  for (std::size_t x = from; x < to; ++x) {
    const int c = Sample(row, x, bits);
    const bool green = GreenAt(colours, x);
    int rowChroma = c;
    int g = c;
    int otherChroma = 0;
    // Edge pixels read just this row and the partner row, so the partner must be set for them. The
    // column tests also keep x - 1 and x + 1 inside the row in the other branch.
    if (window.edgeRow || x < 2 || x + 2 >= width) {
      const std::size_t partner = BlockPartner(x, width);
      const int beside = Sample(row, partner, bits);
      const int across = Sample(window.partner, x, bits);
      const int diagonal = Sample(window.partner, partner, bits);
      if (green) {
        rowChroma = beside;
        otherChroma = across;
      } else {
        g = (beside + across) >> 1;
        otherChroma = diagonal;
      }
    } else {
      const int h1 = Sample(row, x - 1, bits) + Sample(row, x + 1, bits);
      const int v1 = Sample(above, x, bits) + Sample(below, x, bits);
      if (green) {
        rowChroma = h1 >> 1;
        otherChroma = v1 >> 1;
      } else {
        const int d1 = Sample(above, x - 1, bits) + Sample(above, x + 1, bits) +
                       Sample(below, x - 1, bits) + Sample(below, x + 1, bits);
        // The four greens are summed before the shift, so the remainder is dropped once: 201 + 202
        // gives 403 >> 2 = 100.
        g = (h1 + v1) >> 2;
        otherChroma = d1 >> 2;
      }
    }
    Put(colours, Reduced(rowChroma, bits), Reduced(g, bits), Reduced(otherChroma, bits),
        bgr + 3 * x);
  }
}

void DemosaicMalvarRowPlain(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                            std::size_t width, uint8_t* bgr) {
  DemosaicMalvarPixels(colours, bits, window, width, 0, width, bgr);
}

void DemosaicBilinearRowPlain(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                              std::size_t width, uint8_t* bgr) {
  DemosaicBilinearPixels(colours, bits, window, width, 0, width, bgr);
}

void DemosaicMalvarRow(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                       std::size_t width, uint8_t* bgr) {
  // A local static is initialised once, even when several threads make the first call together.
  static const auto demosaic = CpuHasAvx2() ? DemosaicMalvarRowAvx2 : DemosaicMalvarRowPlain;
  demosaic(colours, bits, window, width, bgr);
}

void DemosaicBilinearRow(BayerRowColours colours, unsigned bits, const BayerRowWindow& window,
                         std::size_t width, uint8_t* bgr) {
  static const auto demosaic = CpuHasAvx2() ? DemosaicBilinearRowAvx2 : DemosaicBilinearRowPlain;
  demosaic(colours, bits, window, width, bgr);
}
