#pragma once

// How many threads a stream's decoder gets, and which kind.
//
// Frame threads decode pictures side by side; each keeps pictures of its
// own beside the ones the stream refers back to, so a stream with many
// reference pictures gets fewer of them, down to none, and then slice
// threads, which keep no pictures of their own.

#include "platform/avi/libav.h"

struct DecoderThreads {
  int count;
  int type;  // FF_THREAD_FRAME and/or FF_THREAD_SLICE
};

// The cores this process may run on (taskset, cgroup cpusets), not all the
// machine's, and at most the frame threads that still add speed.
int DecoderCores();

// For a stream whose first key frame a decoder on the calling thread has
// decoded into `probe` (its codec, reference count, reordering delay, coded
// size and pixel format): the most frame threads whose pictures fit or, for
// codecs with references, are no more than an ordinary stream's, else slice
// threads. With `probe` null or telling no picture format, the cores in
// frame threads where the decoder has them, else slice threads.
DecoderThreads ChooseDecoderThreads(const AVCodecContext* probe);
