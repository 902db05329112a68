#include "platform/avi/codec_lookup.h"

namespace {

std::optional<VideoCodec> Lookup(uint32_t fourCc) {
  // The AVI codes first, then the QuickTime ones, as ffmpeg's AVI reader
  // looks them up (ProRes is written to AVI as apcn and the like).
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(),
                                      nullptr};
  const AVCodecID id = av_codec_get_id(tables, fourCc);
  if (id == AV_CODEC_ID_NONE) return std::nullopt;
  return VideoCodec{id, fourCc};
}

}  // namespace

std::optional<VideoCodec> FindVideoCodec(uint32_t compression, uint32_t handler) {
  if (auto codec = Lookup(compression)) return codec;
  // A handler of 0 would name raw video, which a compressed stream is not.
  if (handler == 0) return std::nullopt;
  return Lookup(handler);
}
