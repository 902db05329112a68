#include "viewer/frame_statistics.h"

#include <algorithm>

#include "frame/frm_picture_decode.h"
#include "viewer/pixel_readout.h"

namespace {

bool IsYuv(int32_t type) { return type == 0 || (type >= 3 && type <= 5) || type >= 8; }

// The rows of the frame's raw bytes that the file holds whole.
std::size_t WholeRows(const LoadedFrame& frame) {
  const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
  if (rowBytes == 0) return 0;
  return std::min<std::size_t>(frame.raw.size() / rowBytes, static_cast<std::size_t>(frame.height));
}

std::vector<HistogramChannel> RawHistogram(const LoadedFrame& frame) {
  const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
  std::vector<HistogramChannel> channels;
  const auto channelOf = [&](std::string_view name, unsigned bits) -> HistogramChannel& {
    for (HistogramChannel& channel : channels) {
      if (channel.name == name) return channel;
    }
    channels.push_back({name, std::vector<uint64_t>(std::size_t{1} << bits)});
    return channels.back();
  };
  const bool yuv = IsYuv(frame.type);
  for (std::size_t r = 0; r < WholeRows(frame); ++r) {
    const uint8_t* row = frame.raw.data() + r * rowBytes;
    for (int32_t x = 0; x < frame.width; ++x) {
      for (const RawField& field : RawFieldsOf(frame.type, row, rowBytes, x)) {
        // Chroma is the pair's: counted at its first pixel.
        if (yuv && field.name != "Y" && x % 2 == 1) continue;
        ++channelOf(field.name, field.bits).counts[field.value];
      }
    }
  }
  return channels;
}

uint8_t Luma(const uint8_t* bgr) {
  return static_cast<uint8_t>((299u * bgr[2] + 587u * bgr[1] + 114u * bgr[0]) / 1000u);
}

}  // namespace

std::vector<HistogramChannel> HistogramOf(const LoadedFrame& frame) {
  if (frame.frm && HasFrmDecoding(frame.type)) return RawHistogram(frame);
  std::vector<HistogramChannel> channels = {{"B", std::vector<uint64_t>(256)},
                                            {"G", std::vector<uint64_t>(256)},
                                            {"R", std::vector<uint64_t>(256)}};
  for (int32_t r = 0; r < frame.height; ++r) {
    const uint8_t* row = frame.bgr.data() + static_cast<std::size_t>(r) * frame.stride;
    for (int32_t x = 0; x < frame.width; ++x) {
      for (std::size_t c = 0; c < 3; ++c) ++channels[c].counts[row[3 * x + c]];
    }
  }
  return channels;
}

Waveform WaveformOf(const LoadedFrame& frame, std::size_t columns) {
  Waveform waveform;
  if (frame.width <= 0 || columns == 0) return waveform;
  waveform.columns = std::min(columns, static_cast<std::size_t>(frame.width));
  waveform.counts.assign(waveform.columns * 256, 0);
  const auto width = static_cast<std::size_t>(frame.width);
  const auto band = [&](std::size_t x) { return x * waveform.columns / width; };
  if (frame.frm && IsYuv(frame.type)) {
    const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
    for (std::size_t r = 0; r < WholeRows(frame); ++r) {
      const uint8_t* row = frame.raw.data() + r * rowBytes;
      for (std::size_t x = 0; x < width; ++x) {
        const uint32_t y = RawFieldsOf(frame.type, row, rowBytes, static_cast<int32_t>(x))[0].value;
        ++waveform.counts[band(x) * 256 + y];
      }
    }
    return waveform;
  }
  for (int32_t r = 0; r < frame.height; ++r) {
    const uint8_t* row = frame.bgr.data() + static_cast<std::size_t>(r) * frame.stride;
    for (std::size_t x = 0; x < width; ++x) ++waveform.counts[band(x) * 256 + Luma(row + 3 * x)];
  }
  return waveform;
}
