/*
 * Converts the FRM frame header between struct and bytes, field by field at fixed offsets, so
 * struct padding never reaches the file. The two functions mirror each other: an offset or width
 * changed in one must change in the other, or headers stop surviving a round trip. Neither checks
 * the values.
 */
#include "frame/frm_frame_header.h"

#include "frame/byte_order.h"

FrmHeaderBytes SerializeFrmHeader(const FrmFrameHeader& header) {
  FrmHeaderBytes bytes{};
  // The unsigned casts keep the bit pattern, so -1 is stored as four FF bytes.
  StoreLe32(bytes.data() + 0, static_cast<uint32_t>(header.width));
  StoreLe32(bytes.data() + 4, static_cast<uint32_t>(header.height));
  StoreLe16(bytes.data() + 8, static_cast<uint16_t>(header.bitDepth));
  StoreLe16(bytes.data() + 10, static_cast<uint16_t>(header.reserved0));
  StoreLe32(bytes.data() + 12, static_cast<uint32_t>(header.reserved1));
  StoreLe32(bytes.data() + 16, static_cast<uint32_t>(header.frameNumber));
  StoreLe32(bytes.data() + 20, header.dataSize);
  StoreLe32(bytes.data() + 24, static_cast<uint32_t>(header.pictureType));
  for (std::size_t i = 0; i < 3; ++i) {
    // Offsets 28, 32 and 36; the last word ends exactly at kFrmHeaderSize.
    StoreLe32(bytes.data() + 28 + 4 * i, static_cast<uint32_t>(header.reserved2[i]));
  }
  return bytes;
}

FrmFrameHeader ParseFrmHeader(const FrmHeaderBytes& bytes) {
  FrmFrameHeader header;
  // Casting back restores the sign, so a parsed width or height can be negative.
  header.width = static_cast<int32_t>(LoadLe32(bytes.data() + 0));
  header.height = static_cast<int32_t>(LoadLe32(bytes.data() + 4));
  header.bitDepth = static_cast<int16_t>(LoadLe16(bytes.data() + 8));
  header.reserved0 = static_cast<int16_t>(LoadLe16(bytes.data() + 10));
  header.reserved1 = static_cast<int32_t>(LoadLe32(bytes.data() + 12));
  header.frameNumber = static_cast<int32_t>(LoadLe32(bytes.data() + 16));
  header.dataSize = LoadLe32(bytes.data() + 20);
  header.pictureType = static_cast<int32_t>(LoadLe32(bytes.data() + 24));
  for (std::size_t i = 0; i < 3; ++i) {
    header.reserved2[i] = static_cast<int32_t>(LoadLe32(bytes.data() + 28 + 4 * i));
  }
  return header;
}
