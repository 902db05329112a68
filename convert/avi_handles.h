#pragma once

#include <memory>

#include "platform/avi/avi_file_services.h"

// Owners of the AVI services' objects: each releases what it holds when it
// goes out of scope, on every way out of a run.

struct AviFileReleaser {
  void operator()(AviFileObject* file) const { AVIFileRelease(file); }
};
struct AviStreamReleaser {
  void operator()(AviStreamObject* stream) const { AVIStreamRelease(stream); }
};
struct AviFrameDecoderCloser {
  void operator()(AviFrameDecoder* decoder) const { AVIStreamGetFrameClose(decoder); }
};

using AviFileHandle = std::unique_ptr<AviFileObject, AviFileReleaser>;
using AviStreamHandle = std::unique_ptr<AviStreamObject, AviStreamReleaser>;
using AviFrameDecoderHandle = std::unique_ptr<AviFrameDecoder, AviFrameDecoderCloser>;
