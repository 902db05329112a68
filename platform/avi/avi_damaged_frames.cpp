#include "platform/avi/avi_damaged_frames.h"

namespace {

thread_local AviDamagedFrames damaged;

}  // namespace

const AviDamagedFrames& AviLastDamagedFrames() { return damaged; }

void ClearAviDamagedFrames() { damaged = {}; }

void NoteAviDamagedFrame(int32_t position) {
  if (damaged.count == 0) damaged.first = position;
  damaged.last = position;
  ++damaged.count;
}
