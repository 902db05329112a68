#pragma once

// The binary layouts of the main header ('avih') and the stream header
// ('strh') of an AVI file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct AviMainHeader {
  uint32_t microSecPerFrame = 0;
  uint32_t maxBytesPerSec = 0;
  uint32_t paddingGranularity = 0;
  uint32_t flags = 0;
  uint32_t totalFrames = 0;
  uint32_t initialFrames = 0;
  uint32_t streams = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

inline constexpr uint32_t kAvifHasIndex = 0x10;
inline constexpr std::size_t kMainHeaderSize = 56;
// The fields up to the image height; the reserved rest may be missing.
inline constexpr std::size_t kShortMainHeaderSize = 40;

struct AviStreamHeader {
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t flags = 0;
  uint16_t priority = 0;
  uint16_t language = 0;
  uint32_t initialFrames = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t quality = 0;
  uint32_t sampleSize = 0;
  int16_t frameLeft = 0;
  int16_t frameTop = 0;
  int16_t frameRight = 0;
  int16_t frameBottom = 0;
};

inline constexpr std::size_t kStreamHeaderSize = 56;
// Older writers leave out the frame rectangle.
inline constexpr std::size_t kShortStreamHeaderSize = 48;

std::array<uint8_t, kMainHeaderSize> SerializeMainHeader(const AviMainHeader& header);
std::optional<AviMainHeader> ParseMainHeader(std::span<const uint8_t> bytes);

std::array<uint8_t, kStreamHeaderSize> SerializeStreamHeader(const AviStreamHeader& header);
std::optional<AviStreamHeader> ParseStreamHeader(std::span<const uint8_t> bytes);
