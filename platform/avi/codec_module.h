#pragma once

// The seam between the AVI services and the codec module, `torvex_codec`:
// the decoders of streams that need a codec (compressed, or YUV named by a
// FourCC), which alone use FFmpeg. The services open the module the first
// time a stream needs it (codec_module_loader.h); the programs link no
// FFmpeg library. Only what is declared here crosses between the two, by
// virtual calls and plain data; the module builds its own copy of the
// little stateless code that data needs (the index's lookup, FourCC texts).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_header_list.h"
#include "platform/avi/avi_index.h"
#include "platform/avi/frame_source.h"

// What a codec decoder reads of its file, given by the services over
// their reader.
class CodecChunkReader {
 public:
  virtual const AviStreamDescription& Stream(std::size_t stream) const = 0;
  virtual const AviStreamIndex& Index(std::size_t stream) const = 0;
  // Reads the first destination.size() bytes of a chunk's data, or says
  // why not in `failure`.
  virtual bool ReadChunkData(const AviIndexEntry& entry, std::span<uint8_t> destination,
                             std::string& failure) const = 0;

 protected:
  ~CodecChunkReader() = default;
};

// A codec stream's frames, decoded in the module.
struct CodecFrames {
  std::unique_ptr<AviFrameSource> frames;
  std::string failure;  // why there are none, naming the stream's code
};

// The pixels of the frames an FFV1 encoder takes: the planes one after
// another, rows packed, samples of more than 8 bits as little-endian
// 16-bit words. kYuv422 is Y, then U, then V of half the width.
enum class Ffv1Pixels { kGray8, kGray10, kGray12, kGray16, kYuv422, kBgr0 };

struct Ffv1Format {
  Ffv1Pixels pixels = Ffv1Pixels::kGray8;
  int32_t width = 0;  // even for kYuv422
  int32_t height = 0;
  unsigned threads = 1;  // the encoder's slice threads
};

// Encodes frames one by one, each a key frame of its own.
class CodecFrameEncoder {
 public:
  virtual ~CodecFrameEncoder() = default;
  // The codec's own data, which the stream format carries behind its
  // BITMAPINFOHEADER.
  virtual std::span<const uint8_t> Extradata() const = 0;
  // Encodes one frame of the format's pixels into `packet`; false, with why
  // in `failure`.
  virtual bool Encode(std::span<const uint8_t> frame, std::vector<uint8_t>& packet,
                      std::string& failure) = 0;
};

struct CodecEncoder {
  std::unique_ptr<CodecFrameEncoder> encoder;
  std::string failure;  // why there is none
};

// The module's one object, which lives as long as the process.
class CodecModule {
 public:
  // The frames of a video stream whose format is no uncompressed bitmap;
  // `reader` outlives them.
  virtual CodecFrames Open(const CodecChunkReader& reader, std::size_t stream) const = 0;
  // libavcodec's name of the codec of a stream ("h264", "pcm_s16le"), as
  // ffmpeg's AVI reader finds it from the format; empty when none is known.
  virtual std::string CodecName(const AviStreamDescription& stream) const = 0;
  // An FFV1 encoder of frames of `format`.
  virtual CodecEncoder OpenFfv1Encoder(const Ffv1Format& format) const = 0;

 protected:
  ~CodecModule() = default;
};

// What the program set for the process (SetCodecLog), which the module
// applies to the codec library as it opens.
struct CodecModuleSettings {
  std::optional<bool> codecLog;  // none: the library keeps its default
};

// The module's entry point, found by its name, TORVEX_CODEC_MODULE_ENTRY,
// once the module is open, and called once. The name carries the version,
// so that a module of another build is refused rather than called.
using CodecModuleEntry = const CodecModule* (*)(const CodecModuleSettings& settings);
