// The codec module's entry point: what the services find in it by name.

#include "platform/avi/codec_frame_decoder.h"
#include "platform/avi/codec_lookup.h"
#include "platform/avi/codec_module.h"
#include "platform/avi/ffv1_frame_encoder.h"
#include "platform/avi/libav.h"

namespace {

class Codecs final : public CodecModule {
 public:
  CodecFrames Open(const CodecChunkReader& reader, std::size_t stream) const override {
    CodecFrameDecoder::Opened opened = CodecFrameDecoder::Create(reader, stream);
    return {std::move(opened.decoder), std::move(opened.failure)};
  }
  std::string CodecName(const AviStreamDescription& stream) const override {
    const AVCodecID id = StreamCodecId(stream);
    // avcodec_get_name returns a text even for AV_CODEC_ID_NONE, so that case is caught first to
    // keep the promised empty name.
    return id == AV_CODEC_ID_NONE ? std::string() : std::string(avcodec_get_name(id));
  }
  CodecEncoder OpenFfv1Encoder(const Ffv1Format& format) const override {
    return CreateFfv1Encoder(format);
  }
};

}  // namespace

// The asm label sets the exact symbol the loader passes to dlsym, and default visibility keeps it
// exported even if the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const CodecModule* CodecModuleEntryPoint(
    const CodecModuleSettings& settings) __asm__(TORVEX_CODEC_MODULE_ENTRY);

const CodecModule* CodecModuleEntryPoint(const CodecModuleSettings& settings) {
  // The process's settings of the codec library, made once, here.
  if (settings.codecLog && !*settings.codecLog) av_log_set_level(AV_LOG_QUIET);
  // Static, so the returned pointer stays valid after the call; the caller does not own it, and
  // CodecModule's protected destructor keeps it from being deleted through that pointer.
  static const Codecs codecs;
  return &codecs;
}
