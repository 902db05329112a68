#pragma once

#include <cstdint>

#include "viewer/capture.h"

// How the frames of two captures are paired.
enum class Pairing { kPosition, kFrameNumber };

struct FrameComparison {
  // On the raw samples at the records' own depth (both FRM records of one
  // type and size, held whole), else on the decoded B, G, R.
  bool rawSamples = false;
  double psnr = 0;            // dB; infinite for equal frames
  uint32_t largest = 0;       // the largest difference of one sample
  bool sizesDiffer = false;   // compared over the area both cover
  bool Differ() const { return largest != 0 || sizesDiffer; }
};

FrameComparison CompareFrames(const LoadedFrame& a, const LoadedFrame& b);

// |a - b| of each decoded B, G, R byte over the area both cover, upright as
// the frames are shown, their top rows aligned.
LoadedFrame DifferenceOf(const LoadedFrame& a, const LoadedFrame& b);
