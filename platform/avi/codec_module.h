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

// The module's one object, which lives as long as the process.
class CodecModule {
 public:
  // The frames of a video stream whose format is no uncompressed bitmap;
  // `reader` outlives them.
  virtual CodecFrames Open(const CodecChunkReader& reader, std::size_t stream) const = 0;
  // libavcodec's name of the codec of a stream ("h264", "pcm_s16le"), as
  // ffmpeg's AVI reader finds it from the format; empty when none is known.
  virtual std::string CodecName(const AviStreamDescription& stream) const = 0;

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
