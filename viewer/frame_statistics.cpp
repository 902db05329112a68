/*
 * Counts the sample values of a frame, as histograms of the whole picture and as a luma waveform
 * by bands of columns. HistogramOf reads the raw bytes of FRM types that have a decoding, else the
 * decoded B, G, R; WaveformOf reads raw bytes only for 4:2:2 types and takes the Luma of decoded
 * pixels otherwise. Raw loops stop at WholeRows, so a record cut short contributes just the rows
 * it holds in full. Row order does not affect the counts, so rows are taken as stored.
 */
#include "viewer/frame_statistics.h"

#include <algorithm>
#include <optional>

#include "frame/frm_picture_decode.h"
#include "frame/yuv422_layout.h"

namespace {

// The rows of the frame's raw bytes that the file holds whole.
std::size_t WholeRows(const LoadedFrame& frame) {
  const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
  // A row size of 0 yields no rows instead of a division by zero.
  if (rowBytes == 0) return 0;
  return std::min<std::size_t>(frame.raw.size() / rowBytes, static_cast<std::size_t>(frame.height));
}

std::vector<uint64_t> Bins(unsigned bits) { return std::vector<uint64_t>(std::size_t{1} << bits); }

std::vector<HistogramChannel> RawHistogram(const LoadedFrame& frame) {
  const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
  const std::size_t rows = WholeRows(frame);
  const auto width = static_cast<std::size_t>(frame.width);
  if (const std::optional<Yuv422Layout> layout =
          Yuv422LayoutOf(static_cast<PictureType>(frame.type))) {
    std::vector<HistogramChannel> channels = {{"Y", Bins(8)}, {"U", Bins(8)}, {"V", Bins(8)}};
    for (std::size_t r = 0; r < rows; ++r) {
      const uint8_t* row = frame.raw.data() + r * rowBytes;
      // A group of 4 bytes holds two pixels that share one U and one V. A row of 5 pixels has
      // groups at bytes 0, 4 and 8 and counts 5 Y, 3 U and 3 V.
      for (std::size_t x = 0; x < width; x += 2) {
        const uint8_t* group = row + x * 2;
        ++channels[0].counts[group[layout->y0]];
        // The second half of an odd row's last group belongs to no pixel.
        if (x + 1 < width) ++channels[0].counts[group[layout->y1]];
        ++channels[1].counts[group[layout->u]];
        ++channels[2].counts[group[layout->v]];
      }
    }
    return channels;
  }
  if (frame.type == 1) {
    std::vector<HistogramChannel> channels = {{"R", Bins(5)}, {"G", Bins(6)}, {"B", Bins(5)}};
    for (std::size_t r = 0; r < rows; ++r) {
      const uint8_t* row = frame.raw.data() + r * rowBytes;
      for (std::size_t x = 0; x < width; ++x) {
        // The high byte comes first, with R in the top 5 bits, G in the next 6 and B in the last
        // 5: bytes F8 1F give R 31, G 0, B 31.
        const uint32_t word = uint32_t{row[2 * x]} << 8 | row[2 * x + 1];
        ++channels[0].counts[word >> 11];
        ++channels[1].counts[(word >> 5) & 0x3F];
        ++channels[2].counts[word & 0x1F];
      }
    }
    return channels;
  }
  const unsigned bits = frame.type == 6 ? 10 : frame.type == 7 ? 12 : 8;
  std::vector<HistogramChannel> channels = {{"", Bins(bits)}};
  std::vector<uint64_t>& counts = channels[0].counts;
  for (std::size_t r = 0; r < rows; ++r) {
    const uint8_t* row = frame.raw.data() + r * rowBytes;
    if (bits == 8) {
      for (std::size_t x = 0; x < width; ++x) ++counts[row[x]];
    } else {
      // Drops the bits above the depth, which could otherwise index past the counters: at 10 bits
      // the word 0x0C05 counts as 5.
      const uint32_t mask = (1u << bits) - 1;
      for (std::size_t x = 0; x < width; ++x)
        ++counts[(uint32_t{row[2 * x]} << 8 | row[2 * x + 1]) & mask];
    }
  }
  return channels;
}

uint8_t Luma(const uint8_t* bgr) {
  // The weights add up to 1000, so white gives exactly 255 and the result fits a byte; pure green
  // gives 587 * 255 / 1000 = 149, rounded down.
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
  // With no more bands than pixel columns, each band covers at least one column.
  waveform.columns = std::min(columns, static_cast<std::size_t>(frame.width));
  waveform.counts.assign(waveform.columns * 256, 0);
  const auto width = static_cast<std::size_t>(frame.width);
  // Where each column's counts start.
  std::vector<std::size_t> bandOf(width);
  // The division has to come before the factor 256, so that a start falls on a whole band: with
  // width 640 and 100 bands, x = 7 gives 700 / 640 = 1 and so start 256.
  for (std::size_t x = 0; x < width; ++x) bandOf[x] = x * waveform.columns / width * 256;
  const auto band = [&](std::size_t x) { return bandOf[x]; };
  if (const std::optional<Yuv422Layout> layout =
          frame.frm ? Yuv422LayoutOf(static_cast<PictureType>(frame.type)) : std::nullopt) {
    const std::size_t rowBytes = FrmSourceRowBytes(frame.type, frame.width);
    for (std::size_t r = 0; r < WholeRows(frame); ++r) {
      const uint8_t* row = frame.raw.data() + r * rowBytes;
      for (std::size_t x = 0; x < width; ++x) {
        // Pixels 2 and 3 share the group at byte 4; the even one takes y0 and the odd one y1.
        const uint8_t* group = row + x / 2 * 4;
        ++waveform.counts[band(x) + group[x % 2 == 0 ? layout->y0 : layout->y1]];
      }
    }
    return waveform;
  }
  for (int32_t r = 0; r < frame.height; ++r) {
    const uint8_t* row = frame.bgr.data() + static_cast<std::size_t>(r) * frame.stride;
    for (std::size_t x = 0; x < width; ++x) ++waveform.counts[band(x) + Luma(row + 3 * x)];
  }
  return waveform;
}
