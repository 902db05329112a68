#include "platform/avi/codec_frame_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "frame/bitmap24.h"
#include "frame/byte_order.h"
#include "platform/avi/avi_file_services.h"
#include "platform/avi/avi_read_failure.h"
#include "platform/avi/bgr_picture_scaler.h"
#include "platform/avi/codec_lookup.h"
#include "platform/avi/decoder_threads.h"
#include "platform/avi/dib_format.h"
#include "platform/avi/libav.h"

namespace {

// The program's setting, given once at its start; applied by the first
// decoder, when the codec library is first used.
std::atomic<int> codecLogSetting{-1};  // -1 none given, 0 quiet, 1 shown

void ApplyCodecLogSetting() {
  static std::once_flag applied;
  std::call_once(applied, [] {
    const int setting = codecLogSetting.load();
    if (setting == 0) av_log_set_level(AV_LOG_QUIET);
  });
}

}  // namespace

void SetCodecLog(bool shown) { codecLogSetting.store(shown ? 1 : 0); }

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr int kMostDrainErrors = 64;
constexpr int64_t kPictureMargin = 256;
constexpr uint64_t kLeastRows = 512;

// A dropped frame: an empty chunk, which the index shows as a repeat of the
// chunk before.
bool IsRepeat(const AviStreamIndex& index, std::size_t entry) {
  if (index[entry].size == 0) return true;
  return entry > 0 && index[entry].offset == index[entry - 1].offset &&
         index[entry].size == index[entry - 1].size;
}

// The chunk's bytes into `packet`, tagged with its position; false when it
// cannot be read.
bool ReadPacket(const AviReader& reader, const AviIndexEntry& chunk, std::size_t entry,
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
  // Pictures, coded sizes and scratch rows (for some decoders hundreds of
  // rows whatever the size) a little larger than the stream's, no larger:
  // the decoder refuses them before it allocates.
  context.max_pixels =
      static_cast<int64_t>(stream.width + kPictureMargin) *
      static_cast<int64_t>(std::max<uint64_t>(stream.rows, kLeastRows) + kPictureMargin);
  if (stream.extraSize == 0) return true;
  context.extradata =
      static_cast<uint8_t*>(av_mallocz(stream.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context.extradata == nullptr) return false;
  std::memcpy(context.extradata, stream.extradata, stream.extraSize);
  context.extradata_size = static_cast<int>(stream.extraSize);
  return true;
}

// A decoder on the calling thread that has been sent the stream's first key
// frame, for what it learnt of the stream; null when there is none to send
// or the decoder does not open.
CodecContextPtr ProbeFirstKeyFrame(const AVCodec* decoder, const StreamSettings& settings,
                                   const AviReader& reader, std::size_t stream) {
  const AviStreamIndex& index = reader.Index(stream);
  // Without key flags, the first chunk that is not a repeat.
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (IsRepeat(index, i)) continue;
    if (!first) first = i;
    if (index[i].keyFrame) {
      first = i;
      break;
    }
  }
  if (!first) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(decoder));
  PacketPtr packet(av_packet_alloc());
  if (!context || !packet || !Configure(*context, settings)) return nullptr;
  context->thread_count = 1;
  if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;
  if (ReadPacket(reader, index[*first], *first, *packet)) {
    avcodec_send_packet(context.get(), packet.get());
  }
  return context;
}

struct Picture {
  int64_t position;
  FramePtr frame;
};

}  // namespace

struct CodecFrameDecoder::State {
  State(const AviReader& reader, std::size_t stream, int32_t width, int32_t height)
      : reader(reader), stream(stream), scaler(width, height) {}

  const AviReader& reader;
  std::size_t stream;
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
  std::vector<uint8_t> dib;                     // header stays; rows change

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
  std::optional<int64_t> held;              // position of the picture in `dib`
  std::optional<std::size_t> shown;         // the position `dib` was last returned for
  bool shownDamaged = false;                // and it holds an earlier picture, not a repeat
  std::string failure;                      // why the last position asked for gave none

  const AviStreamIndex& Index() const { return reader.Index(stream); }
  void Restart(std::size_t from);
  std::size_t KeyFrameAtOrBefore(std::size_t entry) const;
  std::size_t RestartPoint(std::size_t entry) const;
  bool NeedsRestart(std::size_t entry) const;
  void DecodeNext();
  bool SendChunk(std::size_t entry);
  void NoteDamage(std::size_t entry);
  int64_t Missing(int64_t packet, int64_t ordinal);
  void ReceivePictures();
  void Take(int64_t entry);
  const uint8_t* Deliver(std::size_t entry);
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
  pending.clear();
  held.reset();
  shown.reset();
  shownDamaged = false;
}

std::size_t CodecFrameDecoder::State::KeyFrameAtOrBefore(std::size_t entry) const {
  const AviStreamIndex& index = Index();
  for (std::size_t i = entry + 1; i-- > 0;) {
    if (index[i].keyFrame && !IsRepeat(index, i)) return i;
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
    if (IsRepeat(Index(), entry)) {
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

const uint8_t* CodecFrameDecoder::State::Deliver(std::size_t entry) {
  const auto position = static_cast<int64_t>(entry);
  for (;;) {
    Take(position);
    if (!pending.empty() && pending.front().position <= position) {
      held.reset();
      const AVFrame& picture = *pending.front().frame;
      if (!scaler.Convert(picture, dib.data() + kInfoHeaderSize)) {
        const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture.format));
        failure = "frame " + std::to_string(pending.front().position) +
                  ": no conversion to 24-bit for a " + std::to_string(picture.width) + " x " +
                  std::to_string(picture.height) + " " + (format != nullptr ? format : "unknown") +
                  " picture";
        pending.pop_front();
        return nullptr;
      }
      held = pending.front().position;
      pending.pop_front();
    }
    if (held) break;
    // Nothing decodable at or before the entry since `restart`: begin at
    // the key frame before, whose pictures come earlier.
    if (restart == 0) {
      failure = "frame " + std::to_string(entry) +
                ": the decoder gave no picture for it or any frame before";
      return nullptr;
    }
    Restart(RestartPoint(restart - 1));
  }
  shown = entry;
  shownDamaged = *held < position && !IsRepeat(Index(), entry);
  return dib.data();
}

CodecFrameDecoder::CodecFrameDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
CodecFrameDecoder::~CodecFrameDecoder() = default;

CodecFrameDecoder::Opened CodecFrameDecoder::Create(const AviReader& reader, std::size_t stream) {
  const AviStreamDescription& description = reader.Stream(stream);
  const std::vector<uint8_t>& format = description.format;
  if (format.size() < kInfoHeaderSize) return {nullptr, "format too short"};
  const auto width = static_cast<int32_t>(LoadLe32(&format[4]));
  const auto height = static_cast<int32_t>(LoadLe32(&format[8]));
  const uint16_t bitCount = LoadLe16(&format[14]);
  const uint32_t compression = LoadLe32(&format[16]);
  const std::optional<VideoCodec> codec =
      FindVideoCodec(compression, description.header.fccHandler);
  const std::string name = "codec " + FourCcText(codec ? codec->fourCc : compression);
  if (!codec) return {nullptr, name + ": no decoder"};
  const AVCodec* decoder = avcodec_find_decoder(codec->id);
  if (decoder == nullptr) return {nullptr, name + ": no decoder"};
  if (width <= 0 || height == 0 || height == INT32_MIN)
    return {nullptr, name + ": no picture size"};
  const auto rows = static_cast<uint64_t>(std::abs(height));
  const uint64_t imageSize = Bitmap24Stride(width) * rows;
  if (imageSize > kMaxFrameBytes) return {nullptr, name + ": picture too large"};

  ApplyCodecLogSetting();
  auto state = std::make_unique<State>(reader, stream, width, static_cast<int32_t>(rows));
  state->context.reset(avcodec_alloc_context3(decoder));
  state->packet.reset(av_packet_alloc());
  state->received.reset(av_frame_alloc());
  if (!state->context || !state->packet || !state->received) return {nullptr, name + ": no memory"};
  AVCodecContext& context = *state->context;
  const std::size_t extraSize = format.size() - kInfoHeaderSize;
  const StreamSettings settings{
      codec->fourCc, width, static_cast<int32_t>(rows), bitCount, format.data() + kInfoHeaderSize,
      extraSize};
  if (!Configure(context, settings)) return {nullptr, name + ": no memory"};
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
  // What frame threads would cost is known once a decoder has seen the
  // stream's first key frame.
  CodecContextPtr probe;
  if ((decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0 && DecoderCores() > 1 &&
      (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) == 0)) {
    probe = ProbeFirstKeyFrame(decoder, settings, reader, stream);
  }
  const DecoderThreads threads = ChooseDecoderThreads(probe.get());
  probe.reset();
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
  state->reorders = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_REORDER) != 0;

  BITMAPINFOHEADER header;
  header.biSize = kInfoHeaderSize;
  header.biWidth = width;
  header.biHeight = static_cast<int32_t>(rows);
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<uint32_t>(imageSize);
  const bool hasFrames = !reader.Index(stream).empty();
  state->dib.resize(kInfoHeaderSize + (hasFrames ? imageSize : 0));
  std::memcpy(state->dib.data(), &header, kInfoHeaderSize);
  return {std::unique_ptr<CodecFrameDecoder>(new CodecFrameDecoder(std::move(state))), {}};
}

const uint8_t* CodecFrameDecoder::Frame(std::size_t entry) {
  State& state = *state_;
  if (entry >= state.Index().size()) return nullptr;
  if (state.shown == entry) return state.dib.data();
  if (state.NeedsRestart(entry)) state.Restart(state.RestartPoint(entry));
  state.shownDamaged = false;
  return state.Deliver(entry);
}

std::string CodecFrameDecoder::LastFailure() const { return state_->failure; }

bool CodecFrameDecoder::LastFrameDamaged() const { return state_->shownDamaged; }
