#pragma once

// Delivers the frames of an uncompressed (BI_RGB) video stream as packed
// DIBs: a 40-byte BITMAPINFOHEADER, the colour table if the format has one,
// then the rows. A chunk shorter than the image is completed with zero
// bytes, a longer one is cut. Top-down streams (negative biHeight) are
// delivered bottom-up with a positive height, as every other frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/avi/avi_reader.h"

class DibFrameDecoder {
 public:
  // None for a compressed or malformed format, or, in a stream with frames,
  // an image larger than the whole file.
  static std::unique_ptr<DibFrameDecoder> Create(const AviReader& reader, std::size_t stream);

  // The frame at `entry` (0-based in the stream's index); null when it
  // cannot be read. Valid until the next call.
  const uint8_t* Frame(std::size_t entry);

 private:
  DibFrameDecoder(const AviReader& reader, std::size_t stream, std::vector<uint8_t> frame,
                  std::size_t pixelOffset, std::size_t stride, bool topDown)
      : reader_(reader),
        stream_(stream),
        frame_(std::move(frame)),
        pixelOffset_(pixelOffset),
        stride_(stride),
        topDown_(topDown) {}
  bool ReadRows(const AviIndexEntry& entry, uint8_t* rows);

  const AviReader& reader_;
  std::size_t stream_;
  std::vector<uint8_t> frame_;  // header and colour table stay; rows change
  std::size_t pixelOffset_;
  std::size_t stride_;
  bool topDown_;
  std::vector<uint8_t> fileOrderRows_;  // top-down streams only
  std::optional<std::size_t> current_;
};
