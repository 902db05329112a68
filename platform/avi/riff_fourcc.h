#pragma once

// The four-character codes of RIFF AVI files: chunk and list ids, stream
// types, and the key-frame flag of their indexes.

#include <cstdint>
#include <string>

constexpr uint32_t MakeFourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// The four characters of a code, first byte first, with `unprintable` in
// place of each byte outside printable ASCII.
inline std::string FourCcCharacters(uint32_t code, char unprintable) {
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto byte = static_cast<uint8_t>(code >> shift);
    text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : unprintable;
  }
  return text;
}

inline constexpr uint32_t kFourCcRiff = MakeFourCc('R', 'I', 'F', 'F');
inline constexpr uint32_t kFourCcList = MakeFourCc('L', 'I', 'S', 'T');
inline constexpr uint32_t kFourCcAvi = MakeFourCc('A', 'V', 'I', ' ');
inline constexpr uint32_t kFourCcAviExtension = MakeFourCc('A', 'V', 'I', 'X');
inline constexpr uint32_t kFourCcHeaderList = MakeFourCc('h', 'd', 'r', 'l');
inline constexpr uint32_t kFourCcMainHeader = MakeFourCc('a', 'v', 'i', 'h');
inline constexpr uint32_t kFourCcStreamList = MakeFourCc('s', 't', 'r', 'l');
inline constexpr uint32_t kFourCcStreamHeader = MakeFourCc('s', 't', 'r', 'h');
inline constexpr uint32_t kFourCcStreamFormat = MakeFourCc('s', 't', 'r', 'f');
inline constexpr uint32_t kFourCcStreamName = MakeFourCc('s', 't', 'r', 'n');
inline constexpr uint32_t kFourCcSuperIndex = MakeFourCc('i', 'n', 'd', 'x');
inline constexpr uint32_t kFourCcMovieList = MakeFourCc('m', 'o', 'v', 'i');
inline constexpr uint32_t kFourCcLegacyIndex = MakeFourCc('i', 'd', 'x', '1');

inline constexpr uint32_t streamtypeVIDEO = MakeFourCc('v', 'i', 'd', 's');
inline constexpr uint32_t streamtypeAUDIO = MakeFourCc('a', 'u', 'd', 's');
// DV type 1: audio and video interleaved in each DV frame.
inline constexpr uint32_t streamtypeINTERLEAVED = MakeFourCc('i', 'a', 'v', 's');

// Streams whose chunks are pictures: video, and DV type 1's frames.
constexpr bool IsPictureStream(uint32_t fccType) {
  return fccType == streamtypeVIDEO || fccType == streamtypeINTERLEAVED;
}

// Marks a key frame in an 'idx1' entry and in AVIStreamWrite's flags.
inline constexpr uint32_t AVIIF_KEYFRAME = 0x10;
