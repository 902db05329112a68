/*
 * Turns the codes in an AVI stream's headers into libavcodec codec ids, and gathers similar known
 * codes for one that is not recognised. Video lookups and suggestions walk the same tables in the
 * same order, so that order decides which codec wins and which suggestion comes first. Audio tags
 * go through libavformat's own search and are then refined by sample size. No state is kept
 * between calls.
 */
#include "platform/avi/codec_lookup.h"

#include <algorithm>
#include <array>

#include "frame/byte_order.h"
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

// The casts hold only while TagEntry matches AVCodecTag member for member; otherwise the walks
// would misread entries and run past the closing one.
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
    // Runs before the next table is tried, so a match by folded case here beats an exact match in
    // a later table.
    for (const TagEntry* entry = table; entry->id != AV_CODEC_ID_NONE; ++entry) {
      if (UpperCase(entry->tag) == UpperCase(fourCc)) return VideoCodec{entry->id, fourCc};
    }
  }
  return std::nullopt;
}

// Upper case, trailing blanks as spaces.
uint32_t Folded(uint32_t code) {
  uint32_t folded = UpperCase(code);
  // Goes from the last character, in the top byte, back to the first that is not blank: 'Y', '8',
  // 0, 0 becomes "Y8" and two spaces, while blanks further in stay.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<uint8_t>(folded >> shift);
    if (byte != 0 && byte != ' ') break;
    folded = (folded & ~(0xFFu << shift)) | (uint32_t{' '} << shift);
  }
  return folded;
}

// Counts differing bytes, not bits: "H264" and "H265" are 1 apart.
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
  // Codes differing only in case are 0 apart here and were added above; a trailing 0 against a
  // space counts as 1, and `add` drops the repeat.
  for (const uint32_t candidate : known) {
    if (BytesApart(UpperCase(candidate), UpperCase(code)) == 1) add(candidate);
  }
  return nearest;
}

AVCodecID StreamCodecId(const AviStreamDescription& stream) {
  const std::vector<uint8_t>& format = stream.format;
  if (stream.header.fccType == streamtypeINTERLEAVED) return AV_CODEC_ID_DVVIDEO;
  if (stream.header.fccType == streamtypeVIDEO) {
    // The compression code takes bytes 16 to 19 of the BITMAPINFOHEADER.
    if (format.size() < 20) return AV_CODEC_ID_NONE;
    const std::optional<VideoCodec> codec =
        FindVideoCodec(LoadLe32(&format[16]), stream.header.fccHandler);
    return codec ? codec->id : AV_CODEC_ID_NONE;
  }
  if (stream.header.fccType != streamtypeAUDIO || format.size() < 2) return AV_CODEC_ID_NONE;
  uint32_t tag = LoadLe16(&format[0]);
  // WAVE_FORMAT_EXTENSIBLE: the tag is the start of the sub-format's GUID.
  if (tag == 0xFFFE && format.size() >= 26) tag = LoadLe16(&format[24]);
  const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
  const AVCodecID id = av_codec_get_id(tables, tag);
  // A format too short to hold the sample size gives 0, which leaves the table's id as it is.
  const unsigned bits = format.size() >= 16 ? LoadLe16(&format[14]) : 0;
  if (id == AV_CODEC_ID_PCM_S16LE) {
    // The table names 16-bit PCM for the plain PCM tag whatever the sample size, so the other
    // sizes are told apart here.
    switch (bits) {
      case 8:
        return AV_CODEC_ID_PCM_U8;
      case 24:
        return AV_CODEC_ID_PCM_S24LE;
      case 32:
        return AV_CODEC_ID_PCM_S32LE;
      case 64:
        return AV_CODEC_ID_PCM_S64LE;
    }
  }
  if (id == AV_CODEC_ID_PCM_F32LE && bits == 64) return AV_CODEC_ID_PCM_F64LE;
  return id;
}
