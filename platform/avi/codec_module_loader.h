#pragma once

// Opens the codec module, once a process, the first time a stream needs
// it: from the folder that the programs' folder names for it, as built and
// as installed (../lib/torvex from bin/), never from the library path.

#include <cstddef>
#include <string>

#include "platform/avi/avi_reader.h"
#include "platform/avi/codec_module.h"

struct LoadedCodecModule {
  const CodecModule* module = nullptr;
  std::string failure;  // why there is none: the module's path and the loader's reason
};

// The same result for every call of the process; safe from any thread.
const LoadedCodecModule& LoadCodecModule();

// The module's path for code that is not part of a program, such as a
// Python extension, in place of the programs' rule; given before the first
// codec stream.
void SetCodecModulePath(std::string path);

// The frames of a codec stream of `reader`, which outlives them; none, with
// the reason, when the module or its decoder does not open.
struct OpenedCodecFrames {
  std::unique_ptr<AviFrameSource> frames;
  std::string failure;
};
OpenedCodecFrames OpenCodecFrames(const AviReader& reader, std::size_t stream);

// An FFV1 encoder from the codec module; none, with the reason, when the
// module or the encoder does not open.
CodecEncoder OpenFfv1Encoder(const Ffv1Format& format);
