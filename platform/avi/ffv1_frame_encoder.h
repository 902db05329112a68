#pragma once

#include "platform/avi/codec_module.h"

// FFV1 through libavcodec, every frame a key frame: of version 3 cut into
// slices that the format's threads encode side by side, each slice with
// its CRC; small pictures of version 1.
CodecEncoder CreateFfv1Encoder(const Ffv1Format& format);
