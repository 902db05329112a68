#pragma once

// Delivers the frames of an uncompressed stream (BI_RGB of 1, 4, 8, 16, 24
// or 32 bits, BI_BITFIELDS of 16 or 32 bits, or a code of fourcc_formats.h)
// as 24-bit DIBs. A chunk shorter than the image is completed with zero
// bytes, a longer one is cut. Top-down streams (negative biHeight, and
// every code of fourcc_formats.h) are delivered bottom-up.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/avi/avi_reader.h"
#include "platform/avi/dib_rows_to_bgr.h"
#include "platform/avi/fourcc_formats.h"
#include "platform/avi/frame_source.h"

class DibFrameDecoder : public AviFrameSource {
 public:
  // Whether a stream format is uncompressed, so that this decoder and no
  // codec takes it.
  static bool IsUncompressed(std::span<const uint8_t> format);
  // None for another or a malformed format, or, in a stream with frames, an
  // image larger than the whole file or a frame larger than kMaxFrameBytes.
  static std::unique_ptr<DibFrameDecoder> Create(const AviReader& reader, std::size_t stream);

  const uint8_t* Frame(std::size_t entry) override;
  std::string LastFailure() const override { return failure_; }
  std::optional<AviShortChunk> LastShortChunk() const override { return lastShort_; }
  bool ColourTableMissing() const override { return layout_.tableMissing; }
  std::optional<AviNativeForm> NativeForm() const override { return layout_.native; }
  const AviNativeFrame* NativeFrame(std::size_t entry) override;

 private:
  struct Layout {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    bool topDown = false;
    std::size_t sourceStride = 0;
    std::vector<BgrColour> table;          // palettised formats
    std::array<ChannelField, 3> fields{};  // 16- and 32-bit formats
    std::optional<FourCcFormat> fourCc;    // bitCount 0
    bool tableMissing = false;
    std::optional<AviNativeForm> native;
  };

  DibFrameDecoder(const AviReader& reader, std::size_t stream, Layout layout,
                  std::vector<uint8_t> frame)
      : reader_(reader), stream_(stream), layout_(std::move(layout)), frame_(std::move(frame)) {}
  bool ReadRows(const AviIndexEntry& entry, std::span<uint8_t> rows);
  // The chunk's rows of `entry` in source_, unless they are there already.
  bool ReadSource(std::size_t entry);
  void ConvertRows(uint8_t* pixels);

  const AviReader& reader_;
  std::size_t stream_;
  Layout layout_;
  std::vector<uint8_t> frame_;   // header stays; rows change
  std::vector<uint8_t> source_;  // the chunk's rows, other depths than 24 only
  std::vector<uint8_t> mosaic_;  // Bayer codes: the chunk's rows as a RAW picture
  std::optional<std::size_t> current_;  // the entry whose picture frame_ holds
  std::optional<std::size_t> sourced_;  // the entry whose rows source_ holds
  std::vector<uint8_t> unpacked_;       // packed mosaics: the samples as 16-bit words
  AviNativeFrame native_;
  std::string failure_;
  std::optional<AviShortChunk> lastShort_;  // the chunk of `current_`, completed with zero bytes
};
