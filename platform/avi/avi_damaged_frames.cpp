/*
 * Keeps two per-thread records of frame positions, one for damaged and one for short frames, both
 * updated through Note.
 */
#include "platform/avi/avi_damaged_frames.h"

namespace {

thread_local AviDamagedFrames damaged;
thread_local AviDamagedFrames shortened;

void Note(AviDamagedFrames& frames, int64_t position) {
  // Must run before the count rises, as a count of 0 marks the first frame.
  if (frames.count == 0) frames.first = position;
  frames.last = position;
  ++frames.count;
}

}  // namespace

const AviDamagedFrames& AviLastDamagedFrames() { return damaged; }

const AviDamagedFrames& AviLastShortFrames() { return shortened; }

void ClearAviDamagedFrames() {
  damaged = {};
  shortened = {};
}

void NoteAviDamagedFrame(int64_t position) { Note(damaged, position); }

void NoteAviShortFrame(int64_t position) { Note(shortened, position); }
