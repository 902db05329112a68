/*
 * Converts the two AVI header structs to and from their little-endian bytes field by field, so
 * neither struct padding nor the host's byte order reaches the file. Each serializer and its
 * parser must agree on every byte position: a field moved in one has to move in the other. The
 * parsers check only the length and pass the values on as read.
 */
#include "platform/avi/avi_headers.h"

#include "frame/byte_order.h"

std::array<uint8_t, kMainHeaderSize> SerializeMainHeader(const AviMainHeader& header) {
  // Zeroed first, because the ten fields fill only bytes 0 to 39 and the last 16 are to be written
  // as zeros.
  std::array<uint8_t, kMainHeaderSize> bytes{};
  const uint32_t fields[] = {header.microSecPerFrame,
                             header.maxBytesPerSec,
                             header.paddingGranularity,
                             header.flags,
                             header.totalFrames,
                             header.initialFrames,
                             header.streams,
                             header.suggestedBufferSize,
                             header.width,
                             header.height};
  // The array order is the file order: width is field 8, so it lands at byte 32, where
  // ParseMainHeader reads it.
  for (std::size_t i = 0; i < std::size(fields); ++i) StoreLe32(&bytes[4 * i], fields[i]);
  return bytes;
}

std::optional<AviMainHeader> ParseMainHeader(std::span<const uint8_t> bytes) {
  // Bytes past the first 40 are ignored, so a short header and a full one parse alike.
  if (bytes.size() < kShortMainHeaderSize) return std::nullopt;
  const uint8_t* p = bytes.data();
  AviMainHeader header;
  header.microSecPerFrame = LoadLe32(p);
  header.maxBytesPerSec = LoadLe32(p + 4);
  header.paddingGranularity = LoadLe32(p + 8);
  header.flags = LoadLe32(p + 12);
  header.totalFrames = LoadLe32(p + 16);
  header.initialFrames = LoadLe32(p + 20);
  header.streams = LoadLe32(p + 24);
  header.suggestedBufferSize = LoadLe32(p + 28);
  header.width = LoadLe32(p + 32);
  header.height = LoadLe32(p + 36);
  return header;
}

std::array<uint8_t, kStreamHeaderSize> SerializeStreamHeader(const AviStreamHeader& header) {
  std::array<uint8_t, kStreamHeaderSize> bytes{};
  uint8_t* p = bytes.data();
  StoreLe32(p, header.fccType);
  StoreLe32(p + 4, header.fccHandler);
  StoreLe32(p + 8, header.flags);
  StoreLe16(p + 12, header.priority);
  StoreLe16(p + 14, header.language);
  StoreLe32(p + 16, header.initialFrames);
  StoreLe32(p + 20, header.scale);
  StoreLe32(p + 24, header.rate);
  StoreLe32(p + 28, header.start);
  StoreLe32(p + 32, header.length);
  StoreLe32(p + 36, header.suggestedBufferSize);
  StoreLe32(p + 40, header.quality);
  StoreLe32(p + 44, header.sampleSize);
  // The cast keeps the bit pattern: -1 is stored as 0xFFFF and turns back into -1 through the
  // int16_t cast in ParseStreamHeader.
  StoreLe16(p + 48, static_cast<uint16_t>(header.frameLeft));
  StoreLe16(p + 50, static_cast<uint16_t>(header.frameTop));
  StoreLe16(p + 52, static_cast<uint16_t>(header.frameRight));
  StoreLe16(p + 54, static_cast<uint16_t>(header.frameBottom));
  return bytes;
}

std::optional<AviStreamHeader> ParseStreamHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kShortStreamHeaderSize) return std::nullopt;
  const uint8_t* p = bytes.data();
  AviStreamHeader header;
  header.fccType = LoadLe32(p);
  header.fccHandler = LoadLe32(p + 4);
  header.flags = LoadLe32(p + 8);
  header.priority = LoadLe16(p + 12);
  header.language = LoadLe16(p + 14);
  header.initialFrames = LoadLe32(p + 16);
  header.scale = LoadLe32(p + 20);
  header.rate = LoadLe32(p + 24);
  header.start = LoadLe32(p + 28);
  header.length = LoadLe32(p + 32);
  header.suggestedBufferSize = LoadLe32(p + 36);
  header.quality = LoadLe32(p + 40);
  header.sampleSize = LoadLe32(p + 44);
  // The rectangle is taken whole or not at all: 52 bytes of input leave all four sides at 0.
  if (bytes.size() >= kStreamHeaderSize) {
    header.frameLeft = static_cast<int16_t>(LoadLe16(p + 48));
    header.frameTop = static_cast<int16_t>(LoadLe16(p + 50));
    header.frameRight = static_cast<int16_t>(LoadLe16(p + 52));
    header.frameBottom = static_cast<int16_t>(LoadLe16(p + 54));
  }
  return header;
}
