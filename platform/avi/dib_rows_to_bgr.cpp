/*
 * Converts single rows of palettised or masked pixels to BGR bytes and parses channel masks.
 * FieldOfMask turns a mask into the shift and width by which MaskedRowToBgr extracts each channel,
 * and WidenField scales the value to 8 bits.
 */
#include "platform/avi/dib_rows_to_bgr.h"

#include <bit>

#include "frame/byte_order.h"

void PalettedRowToBgr(const uint8_t* row, int32_t width, uint16_t bitCount,
                      std::span<const BgrColour> table, uint8_t* bgr) {
  const unsigned perByte = 8u / bitCount;
  const unsigned mask = (1u << bitCount) - 1;
  for (int32_t x = 0; x < width; ++x) {
    const auto ux = static_cast<unsigned>(x);
    // At 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0.
    const unsigned shift = 8 - bitCount * (ux % perByte + 1);
    const unsigned index = (row[ux / perByte] >> shift) & mask;
    const BgrColour colour = index < table.size() ? table[index] : BgrColour{};
    bgr[3 * ux] = colour.blue;
    bgr[3 * ux + 1] = colour.green;
    bgr[3 * ux + 2] = colour.red;
  }
}

std::optional<ChannelField> FieldOfMask(uint32_t mask) {
  // An empty mask leaves early, as shifting by its 32 trailing zeros would be undefined.
  if (mask == 0) return ChannelField{};
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // 0x07E0 has shift 5 and 6 set bits, all contiguous; a gap makes the run shorter than the count.
  if (bits != std::countr_one(mask >> shift)) return std::nullopt;
  return ChannelField{static_cast<uint8_t>(shift), static_cast<uint8_t>(bits)};
}

uint8_t WidenField(uint32_t value, uint8_t bits) {
  if (bits == 0) return 0;
  if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
  unsigned widened = value << (8 - bits);
  // Five bits 10110 become 10110000, then 10110101, so 31 widens to 255.
  for (unsigned filled = bits; filled < 8; filled *= 2) widened |= widened >> filled;
  return static_cast<uint8_t>(widened);
}

void MaskedRowToBgr(const uint8_t* row, int32_t width, uint16_t bitCount,
                    const std::array<ChannelField, 3>& fields, uint8_t* bgr) {
  const unsigned bytes = bitCount / 8u;
  for (int32_t x = 0; x < width; ++x) {
    const auto ux = static_cast<unsigned>(x);
    const uint32_t pixel = bytes == 2 ? LoadLe16(row + 2 * ux) : LoadLe32(row + 4 * ux);
    for (unsigned c = 0; c < 3; ++c) {
      const ChannelField& field = fields[c];
      // The 64-bit one allows a field of all 32 bits.
      const uint32_t value =
          field.bits == 0 ? 0 : (pixel >> field.shift) & ((uint64_t{1} << field.bits) - 1);
      bgr[3 * ux + c] = WidenField(value, field.bits);
    }
  }
}
