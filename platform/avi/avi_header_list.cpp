/*
 * Walks the chunks of the header list once, reading only those it keeps, and builds the main
 * header and the stream descriptions in file order. ParseHeaderList hands each stream list it
 * takes to ParseStreamList, and both fetch chunk data through ReadChunkStart. The first failure at
 * either level ends the parse and is returned in place of the whole result, so a caller gets no
 * partial list.
 */
#include "platform/avi/avi_header_list.h"

#include <algorithm>

#include "platform/avi/riff_chunk_reader.h"
#include "platform/avi/riff_fourcc.h"

namespace {

AviReadFailure ShortChunk(const RiffChunk& chunk, std::size_t least) {
  return {AviReadFailure::Kind::kFormat, chunk.HeaderOffset(), "chunk " + FourCcText(chunk.id),
          "at least " + std::to_string(least) + " bytes", std::to_string(chunk.dataSize) + " bytes"};
}

// The first `most` bytes of the chunk's data, or all of them when fewer.
AviParsed<std::vector<uint8_t>> ReadChunkStart(const InputFile& file, const RiffChunk& chunk,
                                               uint64_t most) {
  // The smaller of the two sizes bounds the allocation, so a chunk claiming gigabytes costs no
  // more than `most` bytes.
  std::vector<uint8_t> bytes(std::min(chunk.dataSize, most));
  if (!file.ReadAt(chunk.dataOffset, bytes)) {
    return file.ReadFailure(chunk.dataOffset, bytes.size(), "chunk " + FourCcText(chunk.id));
  }
  return bytes;
}

AviParsed<AviStreamDescription> ParseStreamList(const InputFile& file, const RiffChunk& list,
                                                std::size_t number) {
  AviStreamDescription stream;
  bool hasHeader = false;
  // The list's data starts with its four-byte type 'strl'; the chunks come after it.
  RiffChunkWalker chunks(file, list.dataOffset + 4, list.DataEnd());
  while (const auto chunk = chunks.Next()) {
    if (chunk->id == kFourCcStreamHeader) {
      const auto bytes = ReadChunkStart(file, *chunk, kStreamHeaderSize);
      if (!bytes) return bytes.Failure();
      const auto header = ParseStreamHeader(*bytes);
      if (!header) return ShortChunk(*chunk, kShortStreamHeaderSize);
      stream.header = *header;
      hasHeader = true;
    } else if (chunk->id == kFourCcStreamFormat) {
      // Checked before the read, which would otherwise cut a larger format at the limit without a
      // word.
      if (chunk->dataSize > kMaxStreamFormatSize) {
        return AviReadFailure{AviReadFailure::Kind::kFormat, chunk->HeaderOffset(),
                              "chunk 'strf' of stream " + std::to_string(number),
                              "at most " + std::to_string(kMaxStreamFormatSize) + " bytes",
                              std::to_string(chunk->dataSize) + " bytes"};
      }
      auto bytes = ReadChunkStart(file, *chunk, kMaxStreamFormatSize);
      if (!bytes) return bytes.Failure();
      stream.format = std::move(*bytes);
    } else if (chunk->id == kFourCcStreamName) {
      const auto bytes = ReadChunkStart(file, *chunk, kMaxStreamNameSize);
      if (!bytes) return bytes.Failure();
      // With no zero byte the find gives the end, and all bytes read become the name.
      stream.name.assign(bytes->begin(), std::find(bytes->begin(), bytes->end(), uint8_t{0}));
    } else if (chunk->id == kFourCcSuperIndex) {
      // Only the range is noted here; the index itself is not read.
      stream.superIndex = AviByteRange{chunk->dataOffset, chunk->DataEnd()};
    }
  }
  // Only the header is required: without 'strf', 'strn' or 'indx' those fields stay empty. Of a
  // repeated chunk the last one counts.
  if (!hasHeader) {
    return AviReadFailure{AviReadFailure::Kind::kFormat, list.HeaderOffset(),
                          "list 'strl' of stream " + std::to_string(number), "a chunk 'strh'",
                          "none"};
  }
  return stream;
}

}  // namespace

AviParsed<AviHeaderList> ParseHeaderList(const InputFile& file, const AviByteRange& contents) {
  AviHeaderList list;
  bool hasMainHeader = false;
  RiffChunkWalker chunks(file, contents.begin, contents.end);
  while (const auto chunk = chunks.Next()) {
    if (chunk->id == kFourCcMainHeader) {
      const auto bytes = ReadChunkStart(file, *chunk, kMainHeaderSize);
      if (!bytes) return bytes.Failure();
      const auto header = ParseMainHeader(*bytes);
      if (!header) return ShortChunk(*chunk, kShortMainHeaderSize);
      list.mainHeader = *header;
      hasMainHeader = true;
    } else if (chunk->id == kFourCcList && list.streams.size() < kMaxAviStreams &&
               ReadFourCcAt(file, chunk->dataOffset, chunk->DataEnd()) == kFourCcStreamList) {
      // The size before the push is this stream's number, counted from 0. Once kMaxAviStreams are
      // held, further stream lists are stepped over unparsed, not refused.
      auto stream = ParseStreamList(file, *chunk, list.streams.size());
      if (!stream) return stream.Failure();
      list.streams.push_back(std::move(*stream));
    }
  }
  if (!hasMainHeader) {
    // `contents` begins behind the list's id, size and type, four bytes each, so 12 back is its
    // header: contents at 24 give offset 12.
    return AviReadFailure{AviReadFailure::Kind::kFormat, contents.begin - 12, "list 'hdrl'",
                          "a chunk 'avih'", "none"};
  }
  return list;
}
