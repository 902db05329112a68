#pragma once

// Rows of uncompressed DIBs of other depths widened to 24-bit BGR rows:
// palettised rows through their colour table, 16- and 32-bit rows through
// their channel masks with each field widened by bit replication.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct BgrColour {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  friend bool operator==(const BgrColour&, const BgrColour&) = default;
};

// 1-, 4- or 8-bit indexes, the first pixel in the highest bits of a byte;
// an index past the table gives black.
void PalettedRowToBgr(const uint8_t* row, int32_t width, uint16_t bitCount,
                      std::span<const BgrColour> table, uint8_t* bgr);

// One contiguous field of a pixel.
struct ChannelField {
  uint8_t shift = 0;
  uint8_t bits = 0;  // 0 when the mask is empty: the channel is 0
};
// None when the mask has gaps.
std::optional<ChannelField> FieldOfMask(uint32_t mask);
// A field's value widened to 8 bits by repeating its bits below it.
uint8_t WidenField(uint32_t value, uint8_t bits);

// Little-endian 16- or 32-bit pixels; fields in blue, green, red order.
void MaskedRowToBgr(const uint8_t* row, int32_t width, uint16_t bitCount,
                    const std::array<ChannelField, 3>& fields, uint8_t* bgr);
