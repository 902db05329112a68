#include "platform/avi/codec_lookup.h"

#include <algorithm>
#include <array>

#include "platform/avi/fourcc_formats.h"

namespace {

// The layout of libavformat's tag tables, which its headers keep opaque:
// entries up to one of AV_CODEC_ID_NONE.
struct TagEntry {
  AVCodecID id;
  unsigned int tag;
};

// Codes ffmpeg's AVI reader maps past libavformat's public tables.
const TagEntry kUnofficialTags[] = {
    {AV_CODEC_ID_HEVC, MakeFourCc('H', 'E', 'V', 'C')},
    {AV_CODEC_ID_HEVC, MakeFourCc('H', '2', '6', '5')},
    {AV_CODEC_ID_NONE, 0},
};

std::array<const TagEntry*, 3> Tables() {
  return {reinterpret_cast<const TagEntry*>(avformat_get_riff_video_tags()),
          reinterpret_cast<const TagEntry*>(avformat_get_mov_video_tags()), kUnofficialTags};
}

uint32_t UpperCase(uint32_t code) {
  uint32_t upper = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto byte = static_cast<uint8_t>(code >> shift);
    if (byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 'a' + 'A');
    upper |= static_cast<uint32_t>(byte) << shift;
  }
  return upper;
}

std::optional<VideoCodec> Lookup(uint32_t fourCc) {
  for (const TagEntry* table : Tables()) {
    for (const TagEntry* entry = table; entry->id != AV_CODEC_ID_NONE; ++entry) {
      if (entry->tag == fourCc) return VideoCodec{entry->id, fourCc};
    }
    for (const TagEntry* entry = table; entry->id != AV_CODEC_ID_NONE; ++entry) {
      if (UpperCase(entry->tag) == UpperCase(fourCc)) return VideoCodec{entry->id, fourCc};
    }
  }
  return std::nullopt;
}

// Upper case, trailing blanks as spaces.
uint32_t Folded(uint32_t code) {
  uint32_t folded = UpperCase(code);
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<uint8_t>(folded >> shift);
    if (byte != 0 && byte != ' ') break;
    folded = (folded & ~(0xFFu << shift)) | (uint32_t{' '} << shift);
  }
  return folded;
}

int BytesApart(uint32_t a, uint32_t b) {
  int apart = 0;
  for (int shift = 0; shift < 32; shift += 8) apart += ((a ^ b) >> shift & 0xFF) != 0;
  return apart;
}

}  // namespace

std::optional<VideoCodec> FindVideoCodec(uint32_t compression, uint32_t handler) {
  if (auto codec = Lookup(compression)) return codec;
  // A handler of 0 would name raw video, which a compressed stream is not.
  if (handler == 0) return std::nullopt;
  return Lookup(handler);
}

std::vector<uint32_t> NearestKnownCodes(uint32_t code) {
  std::vector<uint32_t> known;
  for (const FourCcFormat& format : kFourCcFormats) known.push_back(format.code);
  for (const TagEntry* table : Tables()) {
    for (const TagEntry* entry = table; entry->id != AV_CODEC_ID_NONE; ++entry) {
      known.push_back(entry->tag);
    }
  }
  std::vector<uint32_t> nearest;
  const auto add = [&](uint32_t candidate) {
    if (candidate != code && std::ranges::find(nearest, candidate) == nearest.end()) {
      nearest.push_back(candidate);
    }
  };
  for (const uint32_t candidate : known) {
    if (Folded(candidate) == Folded(code)) add(candidate);
  }
  for (const uint32_t candidate : known) {
    if (BytesApart(UpperCase(candidate), UpperCase(code)) == 1) add(candidate);
  }
  return nearest;
}
