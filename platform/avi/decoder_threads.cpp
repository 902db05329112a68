#include "platform/avi/decoder_threads.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

// Frame threads past this many add memory, not speed, at 1080p.
constexpr int kMostDecoderThreads = 4;
// The decoder's share of a 128 MiB process: the program itself, the
// delivered frame and the run's buffers take the rest.
constexpr int64_t kMostDecoderBytes = int64_t{80} << 20;
// Beside each picture, the decoder's tables for it (motion vectors,
// macroblock types) come to about half its size again.
constexpr int64_t kPictureCostHalves = 3;
// An added frame thread holds the picture it decodes and the one its
// stale copy of the references still keeps.
constexpr int64_t kPicturesPerFrameThread = 2;
// What a 1080p stream with a few references keeps on four frame threads.
// Pictures larger than 1080p pass the bytes above whatever the threads;
// they keep their frame threads as long as the pictures are no more than
// this many, so that only many references cost them speed.
constexpr int64_t kOrdinaryPictures = 17;
constexpr int kAnyThreads = FF_THREAD_FRAME | FF_THREAD_SLICE;

}  // namespace

int DecoderCores() {
  cpu_set_t cores;
  const int count = sched_getaffinity(0, sizeof cores, &cores) == 0
                        ? CPU_COUNT(&cores)
                        : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(count, 1, kMostDecoderThreads);
}

DecoderThreads ChooseDecoderThreads(const AVCodecContext* probe) {
  const int cores = DecoderCores();
  if (probe == nullptr || probe->pix_fmt == AV_PIX_FMT_NONE) return {cores, kAnyThreads};
  const int pictureSize =
      av_image_get_buffer_size(probe->pix_fmt, std::max(probe->coded_width, probe->width),
                               std::max(probe->coded_height, probe->height), 1);
  if (pictureSize <= 0) return {cores, kAnyThreads};
  const int64_t pictureCost = int64_t{pictureSize} * kPictureCostHalves / 2;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(probe->codec_id);
  if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0) {
    // No references: each frame thread holds the one picture it decodes,
    // and only their size counts.
    for (int threads = cores; threads > 1; --threads) {
      if (threads * pictureCost <= kMostDecoderBytes) return {threads, kAnyThreads};
    }
    return {cores, FF_THREAD_SLICE};
  }
  // The references, the pictures waiting for their turn to show and the
  // one being decoded.
  const int64_t kept = std::max(probe->refs, 1) + std::max(probe->has_b_frames, 0) + 1;
  for (int threads = cores; threads > 1; --threads) {
    const int64_t pictures = kept + kPicturesPerFrameThread * (threads - 1);
    if (pictures <= kOrdinaryPictures || pictures * pictureCost <= kMostDecoderBytes) {
      return {threads, kAnyThreads};
    }
  }
  return {cores, FF_THREAD_SLICE};
}
