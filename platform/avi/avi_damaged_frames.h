#pragma once

// Frames that AVIStreamGetFrame delivered with the picture of an earlier
// frame because the decoder gave no picture for their own chunk (damaged
// data, not an empty chunk), for a warning beside the run, which converts
// them as delivered. Counted per thread from the last AVIStreamGetFrameOpen.

#include <cstdint>

struct AviDamagedFrames {
  uint64_t count = 0;
  int64_t first = 0;  // stream positions of the first and the last of them
  int64_t last = 0;
};

const AviDamagedFrames& AviLastDamagedFrames();
// Frames of an uncompressed stream whose chunk held fewer bytes than the
// image: the rest of the picture is black. Counted the same way.
const AviDamagedFrames& AviLastShortFrames();

// Kept by the frame operations; Clear clears both counts.
void ClearAviDamagedFrames();
void NoteAviDamagedFrame(int64_t position);
void NoteAviShortFrame(int64_t position);
