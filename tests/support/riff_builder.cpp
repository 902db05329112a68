/*
 * Assembles RIFF bytes in memory, with helpers on top for AVI stream headers, header lists and
 * OpenDML indexes. Opening a chunk writes a zero size and remembers where it lies; closing it
 * fills in the size. Open chunks form a stack, so each Begin needs an End, innermost first. The
 * helpers return either finished chunk data or append to a builder passed in.
 */
#include "tests/support/riff_builder.h"

#include "platform/avi/avi_file_services.h"

namespace torvex_test {

// Low byte first, as RIFF requires; the wider writers split their value the same way, so 0x1234
// becomes 34 12.
void RiffBuilder::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void RiffBuilder::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v));
  U16(static_cast<uint16_t>(v >> 16));
}

void RiffBuilder::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

void RiffBuilder::FourCc(const char* id) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(id[i]));
}

uint64_t RiffBuilder::BeginChunk(const char* id) {
  const uint64_t at = Position();
  FourCc(id);
  // This is an index into the buffer, without `base_`, because End patches the bytes there; the
  // returned position does include the base.
  open_.push_back(bytes_.size());
  U32(0);
  return at;
}

uint64_t RiffBuilder::BeginList(const char* id, const char* listType) {
  const uint64_t at = BeginChunk(id);
  FourCc(listType);
  return at;
}

void RiffBuilder::End() {
  const std::size_t sizeField = open_.back();
  open_.pop_back();
  // The size leaves out the id and the size field itself, but for a list it includes the list
  // type.
  const auto size = static_cast<uint32_t>(bytes_.size() - sizeField - 4);
  for (int i = 0; i < 4; ++i) bytes_[sizeField + i] = static_cast<uint8_t>(size >> (8 * i));
  // The pad byte is not counted in the chunk's own size, but an enclosing list does count it: 3
  // data bytes give size 3 and take 8 + 3 + 1 = 12 bytes in the list.
  if (size % 2 != 0) U8(0);
}

uint64_t RiffBuilder::Chunk(const char* id, std::span<const uint8_t> data) {
  const uint64_t at = BeginChunk(id);
  Bytes(data);
  End();
  return at;
}

// Nothing is pushed on the stack, so no End belongs to this header and the declared size stays as
// given, even if it is false.
uint64_t RiffBuilder::ChunkHeader(const char* id, uint32_t declaredSize) {
  const uint64_t at = Position();
  FourCc(id);
  U32(declaredSize);
  return at;
}

AviStreamHeader VideoHeader(uint32_t length) {
  AviStreamHeader header;
  header.fccType = streamtypeVIDEO;
  header.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
  header.scale = 1;
  header.rate = 25;
  header.length = length;
  return header;
}

std::vector<uint8_t> InfoHeaderBytes(int32_t width, int32_t height, uint16_t bitCount,
                                     uint32_t compression, uint32_t colours) {
  RiffBuilder b;
  b.U32(40);
  b.U32(static_cast<uint32_t>(width));
  // The cast keeps the bit pattern, so a negative, top-down height survives.
  b.U32(static_cast<uint32_t>(height));
  b.U16(1);
  b.U16(bitCount);
  b.U32(compression);
  // The image size stays zero, which is allowed for uncompressed bitmaps.
  b.U32(0);
  b.U32(0);
  b.U32(0);
  b.U32(colours);
  b.U32(0);
  return b.Data();
}

void AppendHeaderList(RiffBuilder& riff, const std::vector<SketchStream>& streams) {
  riff.BeginList("LIST", "hdrl");
  AviMainHeader main;
  main.microSecPerFrame = 40000;
  main.streams = static_cast<uint32_t>(streams.size());
  riff.Chunk("avih", SerializeMainHeader(main));
  for (const SketchStream& stream : streams) {
    riff.BeginList("LIST", "strl");
    riff.Chunk("strh", SerializeStreamHeader(stream.header));
    riff.Chunk("strf", stream.format);
    if (!stream.name.empty()) {
      std::vector<uint8_t> name(stream.name.begin(), stream.name.end());
      // The stored name ends in a zero byte that counts towards the chunk size: "hostile" takes 8
      // bytes.
      name.push_back(0);
      riff.Chunk("strn", name);
    }
    if (!stream.superIndex.empty()) riff.Chunk("indx", stream.superIndex);
    riff.End();
  }
  riff.End();
}

std::vector<uint8_t> SuperIndexBytes(const char* chunkId,
                                     const std::vector<SuperIndexEntry>& entries) {
  RiffBuilder super;
  super.U16(4);  // wLongsPerEntry
  super.U8(0);   // bIndexSubType
  super.U8(0);   // bIndexType: AVI_INDEX_OF_INDEXES
  super.U32(static_cast<uint32_t>(entries.size()));
  super.FourCc(chunkId);
  // The three reserved words bring the head to 24 bytes; each entry then adds 16, so one entry
  // makes 40.
  for (int i = 0; i < 3; ++i) super.U32(0);
  for (const SuperIndexEntry& entry : entries) {
    super.U64(entry.offset);
    super.U32(entry.size);
    super.U32(entry.duration);
  }
  return super.Data();
}

void AppendStandardIndexHead(RiffBuilder& riff, const char* chunkId, uint32_t entries,
                             uint64_t baseOffset) {
  // Two longs an entry, offset and size, make 8 bytes each; the head written here is 24 bytes. The
  // count is taken as given, and the caller appends the entries.
  riff.U16(2);  // wLongsPerEntry
  riff.U8(0);   // bIndexSubType
  riff.U8(1);   // bIndexType: AVI_INDEX_OF_CHUNKS
  riff.U32(entries);
  riff.FourCc(chunkId);
  riff.U64(baseOffset);
  riff.U32(0);
}

}  // namespace torvex_test
