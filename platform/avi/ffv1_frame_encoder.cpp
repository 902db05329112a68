#include "platform/avi/ffv1_frame_encoder.h"

#include <algorithm>
#include <array>

#include "platform/avi/libav.h"

namespace {

std::string LibavErrorText(int status) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(status, text.data(), text.size());
  return text.data();
}

AVPixelFormat PixelFormatOf(Ffv1Pixels pixels) {
  switch (pixels) {
    case Ffv1Pixels::kGray8:
      return AV_PIX_FMT_GRAY8;
    case Ffv1Pixels::kGray10:
      return AV_PIX_FMT_GRAY10LE;
    case Ffv1Pixels::kGray12:
      return AV_PIX_FMT_GRAY12LE;
    case Ffv1Pixels::kGray16:
      return AV_PIX_FMT_GRAY16LE;
    case Ffv1Pixels::kYuv422:
      return AV_PIX_FMT_YUV422P;
    case Ffv1Pixels::kBgr0:
      return AV_PIX_FMT_BGR0;
  }
  return AV_PIX_FMT_NONE;
}

// Small pictures gain nothing from slices; they go as version 1, without
// any, as version 3 gives a picture one pixel wide back wrong.
bool IsSmall(const Ffv1Format& format) {
  return (format.width <= 352 && format.height <= 288) || format.width < 16 || format.height < 16;
}

// Slices for `threads`: a count the format allows (columns from rows to
// twice the rows).
int SliceCount(const Ffv1Format& format) {
  constexpr std::array<int, 6> kCounts = {4, 6, 9, 12, 16, 24};
  for (const int count : kCounts) {
    if (static_cast<unsigned>(count) >= format.threads) return count;
  }
  return kCounts.back();
}

class Ffv1Encoder final : public CodecFrameEncoder {
 public:
  Ffv1Encoder(CodecContextPtr context, FramePtr frame, PacketPtr packet)
      : context_(std::move(context)), frame_(std::move(frame)), packet_(std::move(packet)) {}

  std::span<const uint8_t> Extradata() const override {
    return {context_->extradata, static_cast<std::size_t>(std::max(context_->extradata_size, 0))};
  }

  bool Encode(std::span<const uint8_t> frame, std::vector<uint8_t>& packet,
              std::string& failure) override {
    const int filled =
        av_image_fill_arrays(frame_->data, frame_->linesize, frame.data(), context_->pix_fmt,
                             context_->width, context_->height, 1);
    if (filled < 0 || static_cast<std::size_t>(filled) > frame.size()) {
      failure = "FFV1: a frame of " + std::to_string(frame.size()) + " bytes, the picture needs " +
                std::to_string(filled);
      return false;
    }
    frame_->pts = pts_++;
    // Planes without buffers of their own: the library copies them as the
    // frame is sent.
    int status = avcodec_send_frame(context_.get(), frame_.get());
    if (status < 0) {
      failure = "FFV1: " + LibavErrorText(status);
      return false;
    }
    status = avcodec_receive_packet(context_.get(), packet_.get());
    if (status < 0) {
      failure = "FFV1: no packet for the frame: " + LibavErrorText(status);
      return false;
    }
    packet.assign(packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_.get());
    return true;
  }

 private:
  CodecContextPtr context_;
  FramePtr frame_;
  PacketPtr packet_;
  int64_t pts_ = 0;
};

}  // namespace

CodecEncoder CreateFfv1Encoder(const Ffv1Format& format) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  if (codec == nullptr) return {nullptr, "FFV1: the codec library has no encoder"};
  CodecContextPtr context(avcodec_alloc_context3(codec));
  FramePtr frame(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  if (!context || !frame || !packet) return {nullptr, "FFV1: out of memory"};
  context->width = format.width;
  context->height = format.height;
  context->pix_fmt = PixelFormatOf(format.pixels);
  context->time_base = AVRational{1, 25};
  context->gop_size = 1;
  if (IsSmall(format)) {
    context->level = 1;
    context->thread_count = 1;
  } else {
    context->level = 3;
    context->slices = SliceCount(format);
    context->thread_count = static_cast<int>(std::clamp(format.threads, 1u, 64u));
    context->thread_type = FF_THREAD_SLICE;
  }
  // The encoder's own coder and context model: on captures of flat colour
  // and on noisy ones alike they gave files as small as range coding with
  // the larger model, or smaller, and faster.
  if (const int status = avcodec_open2(context.get(), codec, nullptr); status < 0) {
    return {nullptr, "FFV1: " + LibavErrorText(status)};
  }
  frame->format = context->pix_fmt;
  frame->width = context->width;
  frame->height = context->height;
  frame->key_frame = 1;
  return {std::make_unique<Ffv1Encoder>(std::move(context), std::move(frame), std::move(packet)),
          {}};
}
