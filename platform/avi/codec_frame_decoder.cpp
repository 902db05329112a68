#include "platform/avi/codec_frame_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "frame/bitmap24.h"
#include "frame/byte_order.h"
#include "platform/avi/avi_read_failure.h"
#include "platform/avi/bgr_picture_scaler.h"
#include "platform/avi/codec_lookup.h"
#include "platform/avi/riff_fourcc.h"
#include "platform/avi/decoder_threads.h"
#include "platform/avi/dib_format.h"
#include "platform/avi/libav.h"

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr int kMostDrainErrors = 64;
// The largest coding block of the codecs AVI files carry: a decoder may
// give pictures padded to it, no more.
constexpr int64_t kCodecBlock = 64;

int64_t RoundUpToBlock(int64_t size) {
  return (size + kCodecBlock - 1) / kCodecBlock * kCodecBlock;
}

// Whether a decoded picture's width or height is the stream's but for
// padding to whole blocks, in the one or the other.
bool SameInBlocks(int64_t decoded, int64_t stream) {
  return decoded > 0 && RoundUpToBlock(decoded) == RoundUpToBlock(stream);
}

// What some decoders ask for beyond the stream's picture, which the pixel
// limit must let through (the least that lets them decode pictures of 2 x 2
// up to odd sizes): the MPEG family, with the edges around its pictures
// and its scratch pictures, 192 pixels each way; Dirac 128; ZMBV, which
// checks its own scratch buffer against the limit, 255 columns and 64 rows.
struct PictureMargin {
  int64_t columns = 0;
  int64_t rows = 0;
};

PictureMargin DecoderMargin(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_H263I:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_RV20:
      return {192, 192};
    case AV_CODEC_ID_DIRAC:
      return {128, 128};
    case AV_CODEC_ID_ZMBV:
      return {255, 64};
    default:
      return {};
  }
}

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// The chunk's bytes into `packet`, tagged with its position; false when it
// cannot be read.
bool ReadPacket(const CodecChunkReader& reader, const AviIndexEntry& chunk, std::size_t entry,
                AVPacket& packet) {
  if (chunk.size > kMaxFrameBytes || av_new_packet(&packet, static_cast<int>(chunk.size)) < 0) {
    return false;
  }
  // A chunk that cannot be read counts as damaged: its reason is not kept.
  std::string failure;
  if (!reader.ReadChunkData(chunk, {packet.data, chunk.size}, failure)) {
    av_packet_unref(&packet);
    return false;
  }
  packet.pts = static_cast<int64_t>(entry);
  if (chunk.keyFrame) packet.flags |= AV_PKT_FLAG_KEY;
  return true;
}

// What a decoder is told of the stream before it opens.
struct StreamSettings {
  AVCodecID codec;
  uint32_t fourCc;
  int32_t width;
  int32_t rows;
  uint16_t bitCount;
  const uint8_t* extradata;
  std::size_t extraSize;
};

bool Configure(AVCodecContext& context, const StreamSettings& stream) {
  context.codec_tag = stream.fourCc;
  context.width = stream.width;
  context.height = stream.rows;
  context.bits_per_coded_sample = stream.bitCount;
  // Pictures and coded sizes no larger than the stream's rounded up to
  // whole blocks: the decoder refuses others before it allocates.
  const PictureMargin margin = DecoderMargin(stream.codec);
  context.max_pixels =
      RoundUpToBlock(stream.width + margin.columns) * RoundUpToBlock(stream.rows + margin.rows);
  if (stream.extraSize == 0) return true;
  context.extradata =
      static_cast<uint8_t*>(av_mallocz(stream.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context.extradata == nullptr) return false;
  std::memcpy(context.extradata, stream.extradata, stream.extraSize);
  context.extradata_size = static_cast<int>(stream.extraSize);
  return true;
}

// What a decoder on the calling thread learnt of the stream from its first
// key frame: its reference count, reordering delay, coded size and pixel
// format, and the size of its picture.
struct Probe {
  CodecContextPtr context;  // null when there is no chunk to send or the decoder does not open
  bool pictured = false;    // the key frame gave a picture
  int width = 0;            // of the picture, else as far as the decoder learnt it;
  int height = 0;           // 0 for a size it refused
  AVPixelFormat format = AV_PIX_FMT_NONE;  // of the picture
  std::size_t entry = 0;    // the key frame's
  bool firstChunk = false;  // and no chunk but repeats comes before it
  FramePtr picture;         // the key frame's, when it gave one
};

Probe ProbeFirstKeyFrame(const AVCodec* decoder, const StreamSettings& settings,
                         const CodecChunkReader& reader, std::size_t stream) {
  const AviStreamIndex& index = reader.Index(stream);
  // Without key flags, the first chunk that is not a repeat.
  std::optional<std::size_t> first;
  std::optional<std::size_t> firstChunk;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (AviPositionRepeats(index, i)) continue;
    if (!first) first = firstChunk = i;
    if (index[i].keyFrame) {
      first = i;
      break;
    }
  }
  if (!first) return {};
  Probe probe;
  probe.entry = *first;
  probe.firstChunk = first == firstChunk;
  probe.context.reset(avcodec_alloc_context3(decoder));
  PacketPtr packet(av_packet_alloc());
  FramePtr picture(av_frame_alloc());
  if (!probe.context || !packet || !picture || !Configure(*probe.context, settings)) return {};
  AVCodecContext& context = *probe.context;
  context.thread_count = 1;
  if (avcodec_open2(&context, decoder, nullptr) < 0) return {};
  // The key frame, then the end of the stream, at which a decoder that
  // reorders gives its picture at once.
  if (ReadPacket(reader, index[*first], *first, *packet) &&
      avcodec_send_packet(&context, packet.get()) >= 0) {
    int status = avcodec_receive_frame(&context, picture.get());
    if (status == AVERROR(EAGAIN) && avcodec_send_packet(&context, nullptr) >= 0) {
      status = avcodec_receive_frame(&context, picture.get());
    }
    probe.pictured = status >= 0;
  }
  // Without a picture, the size the decoder set from the key frame's
  // headers before it failed; it sets 0 for one past its pixel limit.
  if (probe.pictured) probe.format = static_cast<AVPixelFormat>(picture->format);
  probe.width = probe.pictured ? picture->width : context.width;
  probe.height = probe.pictured ? picture->height : context.height;
  if (probe.pictured) probe.picture = std::move(picture);
  return probe;
}

struct Picture {
  int64_t position;
  FramePtr frame;
};

// What a stream's format tells its decoder.
struct CodedFormat {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  std::span<const uint8_t> extra;  // after the bitmap header
  std::optional<VideoCodec> codec;
};

// A DV frame's picture size, from the DSF flag of its header block (byte 3,
// the top bit): 625 lines at 50 fields (PAL) or 525 at 60 (NTSC).
std::optional<CodedFormat> DvFormatOf(const CodecChunkReader& reader, std::size_t stream) {
  constexpr std::size_t kDvHeaderBytes = 4;
  for (const AviIndexEntry& entry : reader.Index(stream)) {
    if (entry.size < kDvHeaderBytes) continue;
    std::array<uint8_t, kDvHeaderBytes> head{};
    std::string failure;
    if (!reader.ReadChunkData(entry, head, failure)) return std::nullopt;
    CodedFormat format;
    format.width = 720;
    format.height = (head[3] & 0x80) != 0 ? 576 : 480;
    format.bitCount = 24;
    format.compression = reader.Stream(stream).header.fccHandler;
    format.codec = VideoCodec{AV_CODEC_ID_DVVIDEO, format.compression};
    return format;
  }
  return std::nullopt;
}

// A stream of interleaved audio and video (DV type 1) has a DV information
// block for its format and its size in its frames; any other, a bitmap
// header and the code that names its decoder.
std::optional<CodedFormat> CodedFormatOf(const CodecChunkReader& reader, std::size_t stream) {
  const AviStreamDescription& description = reader.Stream(stream);
  if (description.header.fccType == streamtypeINTERLEAVED) return DvFormatOf(reader, stream);
  const std::vector<uint8_t>& format = description.format;
  if (format.size() < kInfoHeaderSize) return std::nullopt;
  CodedFormat coded;
  coded.width = static_cast<int32_t>(LoadLe32(&format[4]));
  coded.height = static_cast<int32_t>(LoadLe32(&format[8]));
  coded.bitCount = LoadLe16(&format[14]);
  coded.compression = LoadLe32(&format[16]);
  coded.extra = std::span(format).subspan(kInfoHeaderSize);
  coded.codec = FindVideoCodec(coded.compression, description.header.fccHandler);
  return coded;
}

// The form of a decoder's pictures whose samples an FRM record can take as
// they are.
std::optional<AviNativeForm> NativeFormOf(AVPixelFormat format) {
  using Samples = AviNativeForm::Samples;
  switch (format) {
    case AV_PIX_FMT_UYVY422:
      return AviNativeForm{Samples::kPacked422, kUyvyLayout, 8};
    case AV_PIX_FMT_YUYV422:
      return AviNativeForm{Samples::kPacked422, kYuy2Layout, 8};
    case AV_PIX_FMT_YVYU422:
      return AviNativeForm{Samples::kPacked422, kYvyuLayout, 8};
    case AV_PIX_FMT_YUV422P:
      return AviNativeForm{Samples::kPlanar422, {}, 8};
    case AV_PIX_FMT_GRAY8:
      return AviNativeForm{Samples::kGrey, {}, 8};
    case AV_PIX_FMT_GRAY10LE:
      return AviNativeForm{Samples::kGrey, {}, 10};
    case AV_PIX_FMT_GRAY12LE:
      return AviNativeForm{Samples::kGrey, {}, 12};
    case AV_PIX_FMT_GRAY16LE:
      return AviNativeForm{Samples::kGrey, {}, 16};
    case AV_PIX_FMT_RGB565LE:
      return AviNativeForm{Samples::kRgb565, {}, 16};
    case AV_PIX_FMT_BGR0:
      return AviNativeForm{Samples::kBgr0, {}, 8};
    default:
      return std::nullopt;
  }
}

// The known codes a code no decoder takes may have meant, at most five.
std::string NearestCodesText(uint32_t code) {
  constexpr std::size_t kMostShown = 5;
  const std::vector<uint32_t> nearest = NearestKnownCodes(code);
  if (nearest.empty()) return {};
  std::string text = "; known codes near it:";
  for (std::size_t i = 0; i < std::min(nearest.size(), kMostShown); ++i) {
    text += (i == 0 ? " " : ", ") + FourCcText(nearest[i]);
  }
  return text;
}

}  // namespace

struct CodecFrameDecoder::State {
  State(const CodecChunkReader& reader, std::size_t stream, int32_t width, int32_t height)
      : reader(reader), stream(stream), width(width), height(height), scaler(width, height) {}

  const CodecChunkReader& reader;
  std::size_t stream;
  int32_t width;  // the stream's, which every frame is delivered at
  int32_t height;
  // The size of the stream's decoded pictures, from the first one; a
  // picture of another size counts as none.
  int decodedWidth = 0;
  int decodedHeight = 0;
  int refusedWidth = 0;  // of the last picture left out for its size since `restart`
  int refusedHeight = 0;
  CodecContextPtr context;
  PacketPtr packet;
  FramePtr received;
  BgrPictureScaler scaler;
  // Decoders that reorder pictures give them in display order without
  // their positions: those count up from where decoding began, the start
  // or a key frame whose picture's position is known. A key frame's
  // picture can come after pictures that follow it in the file (open
  // groups of pictures), so its position is learnt from counting.
  bool reorders = false;
  std::map<std::size_t, int64_t> keyPositions;  // key frame entry to its picture's position
  std::optional<std::size_t> awaitedKey;        // pictures before its own are dropped
  std::vector<uint8_t> palette;                 // for palettised codecs, sent with the first packet
  std::vector<uint8_t> dib;                     // header stays; rows sized at the first picture

  std::size_t restart = 0;    // the key frame decoding began at
  std::size_t nextEntry = 0;  // the next chunk to decode
  bool drained = false;       // the end of the stream was sent
  bool ended = false;         // and every picture received
  bool paletteSent = false;
  int64_t nextCounted = 0;    // reordering decoders: the next picture's position
  std::set<int64_t> skipped;  // reordering decoders: dropped frames not yet counted
  // Reordering decoders give one picture per packet sent once their delay
  // is filled; a picture they lose to damage shows as a later packet than
  // the count expects, and the pictures after it keep their positions.
  int64_t sent = 0;                         // packets sent since `restart`, each one's dts
  int64_t pictures = 0;                     // pictures received since `restart`
  std::optional<int64_t> delay;             // packets sent before the first picture came
  int64_t lost = 0;                         // pictures lost so far
  std::optional<std::size_t> damagedEntry;  // the first chunk refused since `restart`
  std::size_t threadDelay = 0;              // chunks between one sent and its failure told
  int64_t lastPosition = -1;                // of the last picture received
  std::deque<Picture> pending;              // received, not yet delivered
  std::optional<int64_t> held;              // position of the picture in `heldPicture`
  FramePtr heldPicture;
  bool converted = false;  // `dib` holds heldPicture's rows
  // The stream's pixel format, when an FRM record can take its samples as
  // they are, and that form.
  AVPixelFormat nativeFormat = AV_PIX_FMT_NONE;
  std::optional<AviNativeForm> nativeForm;
  AviNativeFrame native;
  std::optional<std::size_t> shown;         // the position `dib` was last returned for
  bool shownDamaged = false;                // and it holds an earlier picture, not a repeat
  std::string failure;                      // why the last position asked for gave none

  const AviStreamIndex& Index() const { return reader.Index(stream); }
  void Restart(std::size_t from);
  std::size_t KeyFrameAtOrBefore(std::size_t entry) const;
  std::size_t RestartPoint(std::size_t entry) const;
  bool NeedsRestart(std::size_t entry) const;
  bool HasStreamSize(const AVFrame& picture);
  void DecodeNext();
  bool SendChunk(std::size_t entry);
  void NoteDamage(std::size_t entry);
  int64_t Missing(int64_t packet, int64_t ordinal);
  void ReceivePictures();
  void Take(int64_t entry);
  // Decodes the picture shown at `entry` into heldPicture; false, with
  // why in `failure`, when there is none.
  bool Hold(std::size_t entry);
  // The held picture into `dib`, once.
  bool ConvertHeld();
  // The held picture as the stream's own samples.
  const AviNativeFrame* HeldNative();
};

void CodecFrameDecoder::State::Restart(std::size_t from) {
  avcodec_flush_buffers(context.get());
  restart = from;
  nextEntry = from;
  drained = false;
  ended = false;
  paletteSent = false;
  const auto known = keyPositions.find(from);
  nextCounted = from == 0 || known == keyPositions.end() ? 0 : known->second;
  awaitedKey.reset();
  if (reorders && from != 0) awaitedKey = from;
  skipped.clear();
  sent = 0;
  pictures = 0;
  delay.reset();
  lost = 0;
  damagedEntry.reset();
  lastPosition = -1;
  refusedWidth = 0;
  refusedHeight = 0;
  pending.clear();
  held.reset();
  heldPicture.reset();
  converted = false;
  shown.reset();
  shownDamaged = false;
}

std::size_t CodecFrameDecoder::State::KeyFrameAtOrBefore(std::size_t entry) const {
  const AviStreamIndex& index = Index();
  for (std::size_t i = entry + 1; i-- > 0;) {
    if (index[i].keyFrame && !AviPositionRepeats(index, i)) return i;
  }
  return 0;
}

// Where decoding for an entry begins: the key frame at or before it, or
// for reordering decoders the last such key frame whose position is known.
std::size_t CodecFrameDecoder::State::RestartPoint(std::size_t entry) const {
  const std::size_t key = KeyFrameAtOrBefore(entry);
  if (!reorders) return key;
  const auto after = keyPositions.upper_bound(key);
  return after == keyPositions.begin() ? 0 : std::prev(after)->first;
}

bool CodecFrameDecoder::State::NeedsRestart(std::size_t entry) const {
  const auto position = static_cast<int64_t>(entry);
  if (held ? position < *held : entry < restart) return true;
  // Skip ahead when a key frame lies between what is decoded and the entry.
  const std::size_t from = RestartPoint(entry);
  return from > nextEntry && static_cast<int64_t>(from) > held.value_or(-1);
}

bool CodecFrameDecoder::State::HasStreamSize(const AVFrame& picture) {
  if (decodedWidth == 0) {
    if (!SameInBlocks(picture.width, width) || !SameInBlocks(picture.height, height)) return false;
    decodedWidth = picture.width;
    decodedHeight = picture.height;
  }
  return picture.width == decodedWidth && picture.height == decodedHeight;
}

bool CodecFrameDecoder::State::SendChunk(std::size_t entry) {
  if (!ReadPacket(reader, Index()[entry], entry, *packet)) return false;
  packet->dts = sent++;
  if (!palette.empty() && !paletteSent) {
    uint8_t* side = av_packet_new_side_data(packet.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side != nullptr) std::memcpy(side, palette.data(), AVPALETTE_SIZE);
    paletteSent = true;
  }
  int status = avcodec_send_packet(context.get(), packet.get());
  while (status == AVERROR(EAGAIN)) {
    ReceivePictures();
    status = avcodec_send_packet(context.get(), packet.get());
  }
  av_packet_unref(packet.get());
  return status >= 0;
}

// Feeds one chunk, or the end of the stream after the last one, and
// collects what the decoder gives back.
void CodecFrameDecoder::State::DecodeNext() {
  if (ended) return;
  if (nextEntry < Index().size()) {
    const std::size_t entry = nextEntry++;
    if (AviPositionRepeats(Index(), entry)) {
      if (reorders) skipped.insert(static_cast<int64_t>(entry));
      return;
    }
    // A damaged chunk the decoder refuses shows the picture before it.
    if (!SendChunk(entry)) NoteDamage(entry);
  } else if (!drained) {
    avcodec_send_packet(context.get(), nullptr);
    drained = true;
  }
  ReceivePictures();
}

// A failure told while sending `entry`: frame threads tell it of a chunk a
// few before.
void CodecFrameDecoder::State::NoteDamage(std::size_t entry) {
  if (!damagedEntry) damagedEntry = std::max(restart, entry - std::min(entry, threadDelay));
}

// How many pictures a reordering decoder has lost since `restart`, told by
// the packet whose sending gave the picture numbered `ordinal`. Only after
// the decoder refused a packet: a decoder that finds it must wait for one
// more picture than it thought looks the same.
int64_t CodecFrameDecoder::State::Missing(int64_t packet, int64_t ordinal) {
  if (packet == AV_NOPTS_VALUE) return lost;
  if (!delay) delay = packet - ordinal;
  if (!damagedEntry) return lost;
  return std::max(lost, packet - *delay - ordinal);
}

void CodecFrameDecoder::State::ReceivePictures() {
  // Past the end of the stream, the errors of pictures still in the
  // decoder's threads come one by one before the end.
  int errors = 0;
  for (;;) {
    const int status = avcodec_receive_frame(context.get(), received.get());
    if (status < 0) {
      // Before the end, a damaged packet or one without a picture yet.
      if (!drained) {
        if (status != AVERROR(EAGAIN)) NoteDamage(nextEntry - 1);
        return;
      }
      if (status == AVERROR_EOF || status == AVERROR(EAGAIN) || ++errors > kMostDrainErrors) {
        ended = true;
        return;
      }
      continue;
    }
    const int64_t tag = received->pts;
    int64_t position = tag;
    if (reorders) {
      const int64_t missing = Missing(received->pkt_dts, pictures++);
      if (awaitedKey && tag != static_cast<int64_t>(*awaitedKey)) {
        av_frame_unref(received.get());
        continue;
      }
      awaitedKey.reset();
      const bool key =
          tag >= 0 && static_cast<uint64_t>(tag) < Index().size() && Index()[tag].keyFrame;
      const auto known =
          key ? keyPositions.find(static_cast<std::size_t>(tag)) : keyPositions.end();
      if (known != keyPositions.end()) {
        // Learnt before, from further back: the pictures in between that
        // were lost this time show the picture before them.
        while (nextCounted < known->second) {
          skipped.erase(nextCounted);
          ++nextCounted;
        }
        lost = std::max(lost, missing);
      } else if (key && damagedEntry && static_cast<std::size_t>(tag) > *damagedEntry) {
        // Pictures lost to damage are those before the first key frame
        // after it, where decoding recovers.
        for (; lost < missing; ++lost) {
          while (skipped.erase(nextCounted) != 0) ++nextCounted;
          ++nextCounted;
        }
      }
      while (skipped.erase(nextCounted) != 0) ++nextCounted;
      position = nextCounted++;
      if (key) keyPositions.emplace(static_cast<std::size_t>(tag), position);
    } else if (position == AV_NOPTS_VALUE) {
      position = lastPosition + 1;
    }
    position = std::max(position, lastPosition + 1);
    lastPosition = position;
    // A picture of another size shows the picture before, as a chunk that
    // gives none does.
    if (!HasStreamSize(*received)) {
      refusedWidth = received->width;
      refusedHeight = received->height;
      av_frame_unref(received.get());
      continue;
    }
    FramePtr frame(av_frame_alloc());
    if (!frame) return;
    av_frame_move_ref(frame.get(), received.get());
    pending.push_back({position, std::move(frame)});
  }
}

// Decodes until the picture at or after `entry` is in hand, keeping only
// the last picture at or before it.
void CodecFrameDecoder::State::Take(int64_t entry) {
  for (;;) {
    while (pending.size() >= 2 && pending[1].position <= entry) pending.pop_front();
    if ((!pending.empty() && pending.back().position >= entry) || ended) return;
    DecodeNext();
  }
}

bool CodecFrameDecoder::State::Hold(std::size_t entry) {
  const auto position = static_cast<int64_t>(entry);
  for (;;) {
    Take(position);
    if (!pending.empty() && pending.front().position <= position) {
      heldPicture = std::move(pending.front().frame);
      held = pending.front().position;
      converted = false;
      pending.pop_front();
    }
    if (held) break;
    // Nothing decodable at or before the entry since `restart`: begin at
    // the key frame before, whose pictures come earlier.
    if (restart == 0) {
      failure =
          "frame " + std::to_string(entry) +
          (refusedWidth != 0
               ? ": the decoder gave no picture of the stream's " + SizeText(width, height) +
                     " for it or any frame before, one of " + SizeText(refusedWidth, refusedHeight)
               : ": the decoder gave no picture for it or any frame before");
      return false;
    }
    Restart(RestartPoint(restart - 1));
  }
  shown = entry;
  shownDamaged = *held < position && !AviPositionRepeats(Index(), entry);
  return true;
}

bool CodecFrameDecoder::State::ConvertHeld() {
  if (converted) return true;
  const AVFrame& picture = *heldPicture;
  dib.resize(kInfoHeaderSize + Bitmap24Stride(width) * static_cast<std::size_t>(height));
  if (!scaler.Convert(picture, dib.data() + kInfoHeaderSize)) {
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture.format));
    failure = "frame " + std::to_string(*held) + ": no conversion to 24-bit for a " +
              std::to_string(picture.width) + " x " + std::to_string(picture.height) + " " +
              (format != nullptr ? format : "unknown") + " picture";
    held.reset();
    heldPicture.reset();
    shown.reset();
    return false;
  }
  converted = true;
  return true;
}

const AviNativeFrame* CodecFrameDecoder::State::HeldNative() {
  const AVFrame& picture = *heldPicture;
  if (picture.format != nativeFormat || picture.width < width || picture.height < height) {
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture.format));
    failure = "frame " + std::to_string(*held) + ": a " + std::to_string(picture.width) + " x " +
              std::to_string(picture.height) + " " + (format != nullptr ? format : "unknown") +
              " picture in a stream of " + SizeText(width, height) + " " +
              av_get_pix_fmt_name(nativeFormat) + " pictures";
    return nullptr;
  }
  native.form = *nativeForm;
  native.width = width;
  native.height = height;
  for (std::size_t plane = 0; plane < 3; ++plane) {
    native.planes[plane] = picture.data[plane];
    native.strides[plane] = picture.linesize[plane];
  }
  return &native;
}
CodecFrameDecoder::CodecFrameDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
CodecFrameDecoder::~CodecFrameDecoder() = default;

CodecFrameDecoder::Opened CodecFrameDecoder::Create(const CodecChunkReader& reader,
                                                    std::size_t stream) {
  const std::optional<CodedFormat> coded = CodedFormatOf(reader, stream);
  if (!coded) {
    return {nullptr, reader.Stream(stream).header.fccType == streamtypeINTERLEAVED
                         ? "DV stream: no frame to tell its picture size"
                         : "format too short"};
  }
  const auto [width, height, bitCount, compression, extra, codec] = *coded;
  const std::string name = "codec " + FourCcText(codec ? codec->fourCc : compression);
  if (!codec) return {nullptr, name + ": no decoder" + NearestCodesText(compression)};
  const AVCodec* decoder = avcodec_find_decoder(codec->id);
  if (decoder == nullptr) return {nullptr, name + ": no decoder"};
  if (width <= 0 || height == 0 || height == INT32_MIN)
    return {nullptr, name + ": no picture size"};
  const auto rows = static_cast<uint64_t>(std::abs(height));
  const uint64_t imageSize = Bitmap24Stride(width) * rows;
  if (imageSize > kMaxFrameBytes) return {nullptr, name + ": picture too large"};

  auto state = std::make_unique<State>(reader, stream, width, static_cast<int32_t>(rows));
  state->context.reset(avcodec_alloc_context3(decoder));
  state->packet.reset(av_packet_alloc());
  state->received.reset(av_frame_alloc());
  if (!state->context || !state->packet || !state->received) return {nullptr, name + ": no memory"};
  AVCodecContext& context = *state->context;
  const std::size_t extraSize = extra.size();
  const StreamSettings settings{codec->id, codec->fourCc,
                                width,     static_cast<int32_t>(rows),
                                bitCount,  extra.data(),
                                extraSize};
  if (!Configure(context, settings)) return {nullptr, name + ": no memory"};
  // The first key frame tells the size the stream really codes, and what
  // frame threads would cost, before anything is sized for its pictures.
  Probe probe = ProbeFirstKeyFrame(decoder, settings, reader, stream);
  if (probe.context && (probe.width == 0 || probe.height == 0)) {
    return {nullptr, name +
                         ": the stream codes pictures past the decoder's limit for its format's " +
                         SizeText(width, static_cast<int64_t>(rows))};
  }
  if (probe.context && (!SameInBlocks(probe.width, width) || !SameInBlocks(probe.height, rows))) {
    return {nullptr, name + ": the stream codes pictures of " +
                         SizeText(probe.width, probe.height) + ", its format says " +
                         SizeText(width, static_cast<int64_t>(rows))};
  }
  if (probe.pictured) {
    state->decodedWidth = probe.width;
    state->decodedHeight = probe.height;
    state->nativeForm = NativeFormOf(probe.format);
    if (state->nativeForm) state->nativeFormat = probe.format;
  }
  const DecoderThreads threads = ChooseDecoderThreads(probe.context.get());
  probe.context.reset();
  context.thread_count = threads.count;
  context.thread_type = threads.type;
  if (extraSize > 0 && bitCount <= 8) {
    // The colour table ends the format.
    const std::size_t size = std::min<std::size_t>((std::size_t{4} << bitCount), extraSize);
    state->palette.assign(AVPALETTE_SIZE, 0);
    const uint8_t* table = context.extradata + extraSize - size;
    for (std::size_t i = 0; i < size / 4; ++i) {
      StoreLe32(&state->palette[4 * i], 0xFF000000u | LoadLe32(table + 4 * i));
    }
  }
  if (avcodec_open2(&context, decoder, nullptr) < 0) {
    return {nullptr, name + ": the decoder does not open"};
  }
  if ((context.active_thread_type & FF_THREAD_FRAME) != 0) {
    state->threadDelay = static_cast<std::size_t>(std::max(context.thread_count - 1, 0));
  }
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
  state->reorders = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_REORDER) != 0;
  // The pictures of an intra-only stream stand alone: the probe's is that
  // of its chunk, and decoding goes on after it, as it would have from the
  // start. Not with a colour table, which the probe did not send.
  const bool intraOnly =
      descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  if (probe.picture && probe.firstChunk && intraOnly && !state->reorders &&
      state->palette.empty()) {
    const auto position = static_cast<int64_t>(probe.entry);
    state->pending.push_back({position, std::move(probe.picture)});
    state->lastPosition = position;
    state->nextEntry = probe.entry + 1;
  }

  BITMAPINFOHEADER header;
  header.biSize = kInfoHeaderSize;
  header.biWidth = width;
  header.biHeight = static_cast<int32_t>(rows);
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<uint32_t>(imageSize);
  state->dib.resize(kInfoHeaderSize);
  std::memcpy(state->dib.data(), &header, kInfoHeaderSize);
  return {std::unique_ptr<CodecFrameDecoder>(new CodecFrameDecoder(std::move(state))), {}};
}

const uint8_t* CodecFrameDecoder::Frame(std::size_t entry) {
  if (!HoldFrame(entry)) return nullptr;
  return state_->ConvertHeld() ? state_->dib.data() : nullptr;
}

const AviNativeFrame* CodecFrameDecoder::NativeFrame(std::size_t entry) {
  if (!state_->nativeForm || !HoldFrame(entry)) return nullptr;
  return state_->HeldNative();
}

std::optional<AviNativeForm> CodecFrameDecoder::NativeForm() const { return state_->nativeForm; }

bool CodecFrameDecoder::HoldFrame(std::size_t entry) {
  State& state = *state_;
  if (entry >= state.Index().size()) return false;
  if (state.shown == entry) return true;
  if (state.NeedsRestart(entry)) state.Restart(state.RestartPoint(entry));
  state.shownDamaged = false;
  return state.Hold(entry);
}

std::string CodecFrameDecoder::LastFailure() const { return state_->failure; }

bool CodecFrameDecoder::LastFrameDamaged() const { return state_->shownDamaged; }
