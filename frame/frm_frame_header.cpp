#include "frame/frm_frame_header.h"

namespace {

void PutU32(FrmHeaderBytes& bytes, std::size_t at, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(FrmHeaderBytes& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t GetU32(const FrmHeaderBytes& bytes, std::size_t at) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

uint16_t GetU16(const FrmHeaderBytes& bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

FrmHeaderBytes SerializeFrmHeader(const FrmFrameHeader& header) {
  FrmHeaderBytes bytes{};
  PutU32(bytes, 0, static_cast<uint32_t>(header.width));
  PutU32(bytes, 4, static_cast<uint32_t>(header.height));
  PutU16(bytes, 8, static_cast<uint16_t>(header.bitDepth));
  PutU16(bytes, 10, static_cast<uint16_t>(header.reserved0));
  PutU32(bytes, 12, static_cast<uint32_t>(header.reserved1));
  PutU32(bytes, 16, static_cast<uint32_t>(header.frameNumber));
  PutU32(bytes, 20, header.dataSize);
  PutU32(bytes, 24, static_cast<uint32_t>(header.pictureType));
  for (std::size_t i = 0; i < 3; ++i) {
    PutU32(bytes, 28 + 4 * i, static_cast<uint32_t>(header.reserved2[i]));
  }
  return bytes;
}

FrmFrameHeader ParseFrmHeader(const FrmHeaderBytes& bytes) {
  FrmFrameHeader header;
  header.width = static_cast<int32_t>(GetU32(bytes, 0));
  header.height = static_cast<int32_t>(GetU32(bytes, 4));
  header.bitDepth = static_cast<int16_t>(GetU16(bytes, 8));
  header.reserved0 = static_cast<int16_t>(GetU16(bytes, 10));
  header.reserved1 = static_cast<int32_t>(GetU32(bytes, 12));
  header.frameNumber = static_cast<int32_t>(GetU32(bytes, 16));
  header.dataSize = GetU32(bytes, 20);
  header.pictureType = static_cast<int32_t>(GetU32(bytes, 24));
  for (std::size_t i = 0; i < 3; ++i) {
    header.reserved2[i] = static_cast<int32_t>(GetU32(bytes, 28 + 4 * i));
  }
  return header;
}
