#include "platform/avi/dib_frame_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/avi/byte_order.h"
#include "platform/avi/dib_format.h"

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr uint64_t kMaxColours = 256;

BITMAPINFOHEADER LoadInfoHeader(const uint8_t* p) {
  BITMAPINFOHEADER header;
  header.biSize = LoadLe32(p);
  header.biWidth = static_cast<int32_t>(LoadLe32(p + 4));
  header.biHeight = static_cast<int32_t>(LoadLe32(p + 8));
  header.biPlanes = LoadLe16(p + 12);
  header.biBitCount = LoadLe16(p + 14);
  header.biCompression = LoadLe32(p + 16);
  header.biSizeImage = LoadLe32(p + 20);
  header.biXPelsPerMeter = static_cast<int32_t>(LoadLe32(p + 24));
  header.biYPelsPerMeter = static_cast<int32_t>(LoadLe32(p + 28));
  header.biClrUsed = LoadLe32(p + 32);
  header.biClrImportant = LoadLe32(p + 36);
  return header;
}

bool IsDibBitCount(uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Entries of the colour table that a DIB of this format carries.
uint64_t ColourCount(const BITMAPINFOHEADER& header) {
  if (header.biBitCount <= 8) {
    const uint64_t full = uint64_t{1} << header.biBitCount;
    return header.biClrUsed == 0 ? full : std::min<uint64_t>(header.biClrUsed, full);
  }
  return std::min<uint64_t>(header.biClrUsed, kMaxColours);
}

}  // namespace

std::unique_ptr<DibFrameDecoder> DibFrameDecoder::Create(const AviReader& reader,
                                                         std::size_t stream) {
  const std::vector<uint8_t>& format = reader.Stream(stream).format;
  if (format.size() < kInfoHeaderSize) return nullptr;
  BITMAPINFOHEADER header = LoadInfoHeader(format.data());
  if (header.biCompression != BI_RGB || !IsDibBitCount(header.biBitCount) || header.biWidth <= 0 ||
      header.biHeight == 0 || header.biHeight == INT32_MIN) {
    return nullptr;
  }
  const uint64_t stride = (static_cast<uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  const uint64_t rows = static_cast<uint64_t>(std::abs(static_cast<int64_t>(header.biHeight)));
  const uint64_t imageSize = stride * rows;
  // A stream without frames needs no room for one, whatever its format says.
  const bool hasFrames = !reader.Index(stream).empty();
  if (imageSize > 0xFFFFFFFF || (hasFrames && imageSize > reader.FileLength())) return nullptr;

  const uint64_t colours = ColourCount(header);
  const std::size_t tableOffset =
      std::clamp<std::size_t>(header.biSize, kInfoHeaderSize, format.size());
  const std::size_t pixelOffset = kInfoHeaderSize + 4 * colours;
  std::vector<uint8_t> frame(pixelOffset + (hasFrames ? imageSize : 0));
  const std::size_t tableBytes = std::min<std::size_t>(4 * colours, format.size() - tableOffset);
  std::memcpy(frame.data() + kInfoHeaderSize, format.data() + tableOffset, tableBytes);

  const bool topDown = header.biHeight < 0;
  header.biHeight = static_cast<int32_t>(rows);
  header.biSize = kInfoHeaderSize;
  header.biSizeImage = static_cast<uint32_t>(imageSize);
  if (header.biClrUsed != 0) header.biClrUsed = static_cast<uint32_t>(colours);
  header.biClrImportant = static_cast<uint32_t>(std::min<uint64_t>(header.biClrImportant, colours));
  std::memcpy(frame.data(), &header, kInfoHeaderSize);
  return std::unique_ptr<DibFrameDecoder>(
      new DibFrameDecoder(reader, stream, std::move(frame), pixelOffset, stride, topDown));
}

const uint8_t* DibFrameDecoder::Frame(std::size_t entry) {
  const AviStreamIndex& index = reader_.Index(stream_);
  if (entry >= index.size()) return nullptr;
  if (current_ == entry) return frame_.data();
  current_.reset();
  uint8_t* pixels = frame_.data() + pixelOffset_;
  if (!topDown_) {
    if (!ReadRows(index[entry], pixels)) return nullptr;
  } else {
    const std::size_t imageSize = frame_.size() - pixelOffset_;
    fileOrderRows_.resize(imageSize);
    if (!ReadRows(index[entry], fileOrderRows_.data())) return nullptr;
    for (std::size_t row = 0; row < imageSize / stride_; ++row) {
      std::memcpy(pixels + imageSize - (row + 1) * stride_, &fileOrderRows_[row * stride_],
                  stride_);
    }
  }
  current_ = entry;
  return frame_.data();
}

// The chunk's rows in file order, completed with zero bytes.
bool DibFrameDecoder::ReadRows(const AviIndexEntry& entry, uint8_t* rows) {
  const std::size_t imageSize = frame_.size() - pixelOffset_;
  const std::size_t taken = std::min<std::size_t>(entry.size, imageSize);
  if (!reader_.ReadChunkData(entry, {rows, taken})) return false;
  std::memset(rows + taken, 0, imageSize - taken);
  return true;
}
