#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kFrmHeaderSize = 40;
using FrmHeaderBytes = std::array<uint8_t, kFrmHeaderSize>;

// The 40-byte little-endian header in front of every frame of an FRM file.
struct FrmFrameHeader {
  int32_t width = 0;
  int32_t height = 0;
  int16_t bitDepth = 0;
  int16_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t frameNumber = 0;
  uint32_t dataSize = 0;  // picture bytes + fill; unsigned for readers
  int32_t pictureType = 0;
  int32_t reserved2[3] = {0, 0, 0};

  friend bool operator==(const FrmFrameHeader&, const FrmFrameHeader&) = default;
};

FrmHeaderBytes SerializeFrmHeader(const FrmFrameHeader& header);
FrmFrameHeader ParseFrmHeader(const FrmHeaderBytes& bytes);
