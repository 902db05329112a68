#pragma once

// Delivers the frames of a compressed or YUV video stream, decoded by
// libavcodec from the chunks our reader finds, as 24-bit DIBs of the
// stream's size.
//
// Positions are read in order at the cost of one decode per chunk; any
// other position is decoded from the key frame at or before it. A position
// whose chunk gives no picture (a dropped frame, a packet the decoder
// rejects) shows the picture before it; with no picture before it, it
// cannot be delivered.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/avi/codec_module.h"

class CodecFrameDecoder : public AviFrameSource {
 public:
  struct Opened {
    std::unique_ptr<CodecFrameDecoder> decoder;
    std::string failure;  // why there is none, naming the stream's code
  };
  static Opened Create(const CodecChunkReader& reader, std::size_t stream);
  ~CodecFrameDecoder() override;

  const uint8_t* Frame(std::size_t entry) override;
  std::string LastFailure() const override;
  bool LastFrameDamaged() const override;
  std::optional<AviNativeForm> NativeForm() const override;
  const AviNativeFrame* NativeFrame(std::size_t entry) override;

 private:
  struct State;
  explicit CodecFrameDecoder(std::unique_ptr<State> state);
  // Decodes the picture shown at `entry`, unless it is held already.
  bool HoldFrame(std::size_t entry);

  std::unique_ptr<State> state_;
};
