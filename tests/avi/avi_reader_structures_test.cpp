// Structures of AVI files from other writers, built byte by byte.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/avi/avi_file_services.h"
#include "tests/avi/avi_test_support.h"

namespace {

constexpr int kWidth = 4;
constexpr int kHeight = 2;
// Four pixels of three bytes make 12, already a multiple of four, so rows carry no padding and two
// rows make 24 bytes.
constexpr std::size_t kImageSize = 24;  // 12-byte rows

// Byte i is first + 3 * i modulo 256. A different `first` therefore tells frames apart, and a
// longer run begins with the shorter one of the same `first`, which the expectation for the
// overlong chunk relies on.
std::vector<uint8_t> Bytes(std::size_t size, uint8_t first) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + 3 * i);
  return bytes;
}

// Growing fills with zeros, the way a chunk shorter than its image is expected to be completed.
std::vector<uint8_t> Resized(std::vector<uint8_t> bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// One idx1 entry to be, noted while the chunks are written because the index follows the 'movi'
// list. `id` points at a string literal and owns nothing.
struct IndexedChunk {
  const char* id;
  uint64_t offset;  // of the chunk header
  uint32_t size;
};

// How the idx1 chunk of the test file gives its offsets: no chunk at all, counted from the 'movi'
// list type, counted from the start of the file, pointing past the end of the file, or a chunk
// without entries.
enum class LegacyIndex { kNone, kRelative, kAbsolute, kBroken, kEmpty };

// Builds one fixed sequence of chunks in which only the idx1 varies, so a difference between two
// readings comes from how the index was used.
class AviReaderStructures : public AviTempDir {
 protected:
  // JUNK and unknown chunks everywhere, a 'rec ' list, '##dc' and '##db'
  // chunks, a dropped frame, odd sizes with pad bytes, a palette change, a
  // short and a long chunk.
  std::string MakeTolerantFile(LegacyIndex legacyIndex) {
    RiffBuilder riff;
    riff.BeginList("RIFF", "AVI ");
    riff.BeginList("LIST", "hdrl");
    AviMainHeader main;
    main.streams = 1;
    riff.Chunk("avih", SerializeMainHeader(main));
    riff.Chunk("JUNK", Bytes(5, 0));
    riff.BeginList("LIST", "strl");
    riff.Chunk("strh", SerializeStreamHeader(VideoHeader(6)));
    riff.Chunk("strf", InfoHeaderBytes(kWidth, kHeight, 24));
    riff.Chunk("strd", Bytes(3, 0));
    riff.End();
    riff.End();
    riff.BeginList("LIST", "INFO");
    riff.Chunk("ISFT", Bytes(7, 1));
    riff.End();
    riff.Chunk("JUNK", Bytes(100, 0));
    // Skips the id and size of the list to reach its type, the base of relative offsets. The JUNK
    // chunk below takes 4 to 16 from there with its pad byte, so the first frame gets offset 16.
    const uint64_t movi = riff.BeginList("LIST", "movi") + 8;
    std::vector<IndexedChunk> chunks;
    // Writes a chunk and notes it for the index. Chunks that go straight to riff.Chunk, the '01wb'
    // and '00pc' ones, stay out of the idx1 and must not turn up as frames.
    const auto add = [&](const char* id, const std::vector<uint8_t>& data) {
      chunks.push_back({id, riff.Chunk(id, data), static_cast<uint32_t>(data.size())});
    };
    riff.Chunk("JUNK", Bytes(3, 9));
    add("00dc", Bytes(kImageSize, 10));
    riff.BeginList("LIST", "rec ");
    add("00db", Bytes(kImageSize, 20));
    riff.Chunk("01wb", Bytes(8, 0));  // no such stream
    riff.End();
    // A chunk without data is a dropped frame: it still takes a position, and the frame before is
    // expected there again.
    add("00db", {});
    riff.Chunk("00pc", Bytes(4, 0));
    // One byte short, so the last byte of the image has to come from the reader as 0 instead of
    // the pattern's 109.
    add("00db", Bytes(kImageSize - 1, 40));
    // Six bytes too many; the frame is expected to be the first 24.
    add("00dc", Bytes(kImageSize + 6, 50));
    riff.End();
    if (legacyIndex != LegacyIndex::kNone) {
      riff.BeginChunk("idx1");
      for (const IndexedChunk& chunk : chunks) {
        // Leaves the loop before the first entry, so the chunk is present with size 0.
        if (legacyIndex == LegacyIndex::kEmpty) break;
        // An entry is 16 bytes in this order: id, flags, offset, size. The five noted chunks make
        // 80 bytes. Just one of the three offset lines below runs for a kind, which keeps the
        // entry at that size.
        riff.FourCc(chunk.id);
        riff.U32(0x10);
        if (legacyIndex == LegacyIndex::kRelative)
          riff.U32(static_cast<uint32_t>(chunk.offset - movi));
        if (legacyIndex == LegacyIndex::kAbsolute) riff.U32(static_cast<uint32_t>(chunk.offset));
        // Far past the end of this small file, so following the entry cannot lead to a chunk.
        if (legacyIndex == LegacyIndex::kBroken) riff.U32(0x7FFFFFF0);
        riff.U32(chunk.size);
      }
      riff.End();
    }
    riff.End();
    const std::string path = PathOf("tolerant.avi");
    WriteBytes(path, riff.Data());
    return path;
  }
};

// All five kinds of index must give the same frames, so an index that is missing, empty or wrong
// may not cost a frame.
TEST_F(AviReaderStructures, ToleratesWhatMainstreamDemuxersTolerate) {
  // Five frames for the five noted chunks: the third repeats the second for the empty chunk, the
  // fourth ends in a zero byte and the fifth is cut to the image size.
  const std::vector<std::vector<uint8_t>> expected = {
      Bytes(kImageSize, 10), Bytes(kImageSize, 20), Bytes(kImageSize, 20),
      Resized(Bytes(kImageSize - 1, 40), kImageSize), Bytes(kImageSize, 50)};
  for (LegacyIndex index : {LegacyIndex::kNone, LegacyIndex::kRelative, LegacyIndex::kAbsolute,
                            LegacyIndex::kBroken, LegacyIndex::kEmpty}) {
    SCOPED_TRACE(static_cast<int>(index));
    const ReadBack back = ReadAvi(MakeTolerantFile(index));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.frames, expected);
  }
}

// The stream lists found count, whatever the main header says; a dropped
// first frame has no frame before it and shows black.
TEST_F(AviReaderStructures, StreamListsFoundAreCountedAndADroppedFirstFrameIsBlack) {
  // One claim lies below the three stream lists written and one above, so neither trusting the
  // header nor taking the smaller or larger number gives 3 both times.
  for (const uint32_t claimed : {1u, 5u}) {
    SCOPED_TRACE(claimed);
    RiffBuilder riff;
    riff.BeginList("RIFF", "AVI ");
    riff.BeginList("LIST", "hdrl");
    AviMainHeader main;
    main.streams = claimed;
    riff.Chunk("avih", SerializeMainHeader(main));
    for (int k = 0; k < 3; ++k) {
      riff.BeginList("LIST", "strl");
      riff.Chunk("strh", SerializeStreamHeader(VideoHeader(2)));
      riff.Chunk("strf", InfoHeaderBytes(kWidth, kHeight, 24));
      riff.End();
    }
    riff.End();
    riff.BeginList("LIST", "movi");
    // Stream 0 gets an empty chunk and then a full one, stream 1 gets nothing, and stream 2 gets
    // one frame. The two digits of the id pick the stream.
    riff.Chunk("00db", {});
    riff.Chunk("00db", Bytes(kImageSize, 1));
    riff.Chunk("02db", Bytes(kImageSize, 2));
    riff.End();
    riff.End();
    const std::string path = PathOf("count.avi");
    WriteBytes(path, riff.Data());

    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFILEINFOA info;
    ASSERT_EQ(AVIFileInfoA(file, &info, sizeof(info)), AVIERR_OK);
    EXPECT_EQ(info.dwStreams, 3u);
    AVIFileRelease(file);
    const ReadBack first = ReadAvi(path, 0, 0);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.frames, (std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(kImageSize, 0),
                                                               Bytes(kImageSize, 1)}));
    // The third stream must be readable even when the main header claims just one.
    const ReadBack last = ReadAvi(path, 0, 2);
    ASSERT_TRUE(last.ok);
    EXPECT_EQ(last.frames, std::vector<std::vector<uint8_t>>{Bytes(kImageSize, 2)});
  }
}

// Interleaves audio, video, text and video streams, compares what is reported with the headers
// written, then reads the second video stream after the file handle is released.
TEST_F(AviReaderStructures, StreamsOfEveryTypeAreListedWithTheirHeaders) {
  // The place in this vector is the stream's number in the file, so it must agree with the digits
  // of the chunk ids below.
  std::vector<SketchStream> streams(4);
  streams[0].header.fccType = streamtypeAUDIO;
  streams[0].header.fccHandler = 1;
  streams[0].header.priority = 2;
  streams[0].header.scale = 2;
  streams[0].header.rate = 16000;
  streams[0].header.sampleSize = 2;
  streams[0].name = "Audio";
  streams[0].format = Bytes(18, 0);
  streams[1].header = VideoHeader(2);
  streams[1].header.priority = 1;
  // Flags to quality take the different values 3 to 7, so two fields swapped on the way would
  // show.
  streams[1].header.flags = 3;
  streams[1].header.language = 4;
  streams[1].header.initialFrames = 5;
  streams[1].header.suggestedBufferSize = 6;
  streams[1].header.quality = 7;
  streams[1].header.frameRight = kWidth;
  streams[1].header.frameBottom = kHeight;
  streams[1].name = "Video high";
  streams[1].format = InfoHeaderBytes(kWidth, kHeight, 24);
  streams[2].header.fccType = MakeFourCc('t', 'x', 't', 's');
  streams[2].format = Bytes(4, 0);
  streams[3].header = VideoHeader(3);
  // With three frames, this stream covers positions 5, 6 and 7.
  streams[3].header.start = 5;
  streams[3].name = "Video low";
  streams[3].format = InfoHeaderBytes(kWidth, kHeight, 24);

  RiffBuilder riff;
  riff.BeginList("RIFF", "AVI ");
  AppendHeaderList(riff, streams);
  riff.BeginList("LIST", "movi");
  for (uint8_t i = 0; i < 3; ++i) {
    riff.Chunk("00wb", Bytes(8, i));
    riff.Chunk("00wb", {});  // an empty audio chunk adds no samples
    // The third round is left out, which gives this stream two frames while its neighbours get
    // three chunks.
    if (i < 2) riff.Chunk("01db", Bytes(kImageSize, 100 + i));
    riff.Chunk("02tx", Bytes(5, i));
    riff.Chunk("03db", Bytes(kImageSize, 200 + i));
  }
  riff.End();
  riff.End();
  const std::string path = PathOf("streams.avi");
  WriteBytes(path, riff.Data());

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  AVIFILEINFOA fileInfo;
  ASSERT_EQ(AVIFileInfoA(file, &fileInfo, sizeof(fileInfo)), AVIERR_OK);
  EXPECT_EQ(fileInfo.dwStreams, 4u);
  // These are compared with AVIStreamLength, while dwLength is compared with the header as
  // written. For audio, three chunks of 8 bytes at 2 bytes a sample give 12.
  const int32_t lengths[] = {12, 2, 3, 3};  // audio: 24 bytes of 2-byte samples
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    PAVISTREAM stream = nullptr;
    // Type 0 matches every stream, so k is the number in the file.
    ASSERT_EQ(AVIFileGetStream(file, &stream, 0, k), AVIERR_OK);
    AVISTREAMINFOA info;
    ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof(info)), AVIERR_OK);
    const AviStreamHeader& h = streams[k].header;
    EXPECT_EQ(info.fccType, h.fccType);
    EXPECT_EQ(info.fccHandler, h.fccHandler);
    EXPECT_EQ(info.dwFlags, h.flags);
    EXPECT_EQ(info.wPriority, h.priority);
    EXPECT_EQ(info.wLanguage, h.language);
    EXPECT_EQ(info.dwScale, h.scale);
    EXPECT_EQ(info.dwRate, h.rate);
    EXPECT_EQ(info.dwStart, h.start);
    EXPECT_EQ(info.dwLength, h.length);
    EXPECT_EQ(info.dwInitialFrames, h.initialFrames);
    EXPECT_EQ(info.dwSuggestedBufferSize, h.suggestedBufferSize);
    EXPECT_EQ(info.dwQuality, h.quality);
    EXPECT_EQ(info.dwSampleSize, h.sampleSize);
    EXPECT_EQ(info.rcFrame.right, h.frameRight);
    EXPECT_EQ(info.rcFrame.bottom, h.frameBottom);
    EXPECT_EQ(std::string(info.szName), streams[k].name);
    EXPECT_EQ(AVIStreamStart(stream), static_cast<int32_t>(h.start));
    EXPECT_EQ(AVIStreamLength(stream), lengths[k]);
    // Only video streams give frames.
    PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
    EXPECT_EQ(decoder != nullptr, h.fccType == streamtypeVIDEO);
    if (decoder != nullptr) AVIStreamGetFrameClose(decoder);
    AVIStreamRelease(stream);
  }
  PAVISTREAM none = nullptr;
  EXPECT_NE(AVIFileGetStream(file, &none, 0, 4), AVIERR_OK);
  // With a type given, the number counts streams of that type alone: video 0 and 1 are file
  // streams 1 and 3, and there is no video 2.
  EXPECT_NE(AVIFileGetStream(file, &none, streamtypeVIDEO, 2), AVIERR_OK);
  EXPECT_EQ(none, nullptr);

  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 1), AVIERR_OK);
  AVIFileRelease(file);  // the stream keeps the file open
  PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(decoder, nullptr);
  // Positions 4 and 8 lie just outside 5 to 7, and both must give null instead of the nearest
  // frame.
  EXPECT_EQ(AVIStreamGetFrame(decoder, 4), nullptr);
  EXPECT_EQ(AVIStreamGetFrame(decoder, 8), nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, 5 + i));
    ASSERT_NE(dib, nullptr);
    // The pixels follow the 40-byte header directly, as a 24-bit image has no colour table.
    EXPECT_EQ(std::vector<uint8_t>(dib + 40, dib + 40 + kImageSize),
              Bytes(kImageSize, static_cast<uint8_t>(200 + i)));
  }
  // The stream goes before its decoder, and closing the decoder afterwards must still succeed.
  AVIStreamRelease(stream);
  EXPECT_EQ(AVIStreamGetFrameClose(decoder), AVIERR_OK);
}

// A start past the signed 32-bit range is reported as it stands, and the
// frames are found from there.
TEST_F(AviReaderStructures, StartPastTheSigned32BitRangeCountsFromTheReportedStart) {
  std::vector<SketchStream> streams(1);
  streams[0].header = VideoHeader(1);
  // As a signed 32-bit number this would be -16; the single frame is expected at position
  // 4294967280.
  streams[0].header.start = 0xFFFFFFF0;
  streams[0].format = InfoHeaderBytes(kWidth, kHeight, 24);
  RiffBuilder riff;
  riff.BeginList("RIFF", "AVI ");
  AppendHeaderList(riff, streams);
  riff.BeginList("LIST", "movi");
  riff.Chunk("00db", Bytes(kImageSize, 3));
  riff.End();
  riff.End();
  const std::string path = PathOf("start.avi");
  WriteBytes(path, riff.Data());

  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.start, 0xFFFFFFF0);
  EXPECT_EQ(back.frames, std::vector<std::vector<uint8_t>>{Bytes(kImageSize, 3)});
}

// Cases that must not open leave `chunkSize` at 0, since no frame of theirs is read.
struct FormatCase {
  const char* name;
  std::vector<uint8_t> format;
  bool opens;
  std::size_t chunkSize = 0;  // of each frame in the file
};

// A colour table entry takes four bytes, so 256 entries add 1,024 bytes after the header.
std::vector<uint8_t> WithTable(std::vector<uint8_t> header, std::size_t entries) {
  const auto table = Bytes(4 * entries, 7);
  header.insert(header.end(), table.begin(), table.end());
  return header;
}

TEST_F(AviReaderStructures, UncompressedFormatsAreDeliveredAs24BitFrames) {
  // The chunk sizes are two padded rows: 4 bytes a row at 8 bits, 12 at 24 bits and 16 at 32 bits.
  // In the two-colour case pixel values such as 4 and 7 lie past the table, and the file must open
  // all the same.
  const FormatCase cases[] = {
      {"8-bit full palette", WithTable(InfoHeaderBytes(kWidth, kHeight, 8), 256), true, 8},
      {"8-bit two colours", WithTable(InfoHeaderBytes(kWidth, kHeight, 8, 0, 2), 2), true, 8},
      {"8-bit palette missing", InfoHeaderBytes(kWidth, kHeight, 8), true, 8},
      {"32-bit", InfoHeaderBytes(kWidth, kHeight, 32), true, 32},
      {"24-bit", InfoHeaderBytes(kWidth, kHeight, 24), true, 24},
      {"24-bit top-down", InfoHeaderBytes(kWidth, -kHeight, 24), true, 24},
      {"unknown compression", InfoHeaderBytes(kWidth, kHeight, 24, MakeFourCc('Q', 'Z', 'Q', 'Z')),
       false},
      {"bit fields without masks", InfoHeaderBytes(kWidth, kHeight, 16, 3), false},
      {"odd bit count", InfoHeaderBytes(kWidth, kHeight, 12), false},
      {"zero width", InfoHeaderBytes(0, kHeight, 24), false},
      {"larger than the file", InfoHeaderBytes(100000, 100000, 32), false},
      {"short format", Bytes(20, 0), false},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SketchStream> streams(1);
    streams[0].header = VideoHeader(2);
    streams[0].format = c.format;
    RiffBuilder riff;
    riff.BeginList("RIFF", "AVI ");
    AppendHeaderList(riff, streams);
    riff.BeginList("LIST", "movi");
    riff.Chunk("00db", Bytes(c.chunkSize, 1));
    riff.Chunk("00db", Bytes(c.chunkSize, 2));
    riff.End();
    riff.End();
    const std::string path = PathOf("format.avi");
    WriteBytes(path, riff.Data());

    const ReadBack back = ReadAvi(path);
    EXPECT_EQ(back.ok, c.opens);
    if (!c.opens) continue;
    ASSERT_EQ(back.frames.size(), 2u);
    // Whatever the source depth, the delivered header describes 24 bits without a palette, and its
    // height is positive even where the file holds -2.
    EXPECT_EQ(back.header.biBitCount, 24);
    EXPECT_EQ(back.header.biCompression, BI_RGB);
    EXPECT_EQ(back.header.biClrUsed, 0u);
    EXPECT_EQ(back.header.biHeight, kHeight);
    EXPECT_EQ(back.header.biSizeImage, kImageSize);
    // Pixels are compared for the two 24-bit cases; the others are checked by frame count and
    // header. Here the row at bytes 12 to 23 comes first, so the frame begins with 37.
    if (std::strcmp(c.name, "24-bit top-down") == 0) {
      // Rows arrive bottom-up: the file's first row is the last delivered.
      const auto fileRows = Bytes(kImageSize, 1);
      std::vector<uint8_t> bottomUp(fileRows.begin() + 12, fileRows.end());
      bottomUp.insert(bottomUp.end(), fileRows.begin(), fileRows.begin() + 12);
      EXPECT_EQ(back.frames[0], bottomUp);
    } else if (std::strcmp(c.name, "24-bit") == 0) {
      EXPECT_EQ(back.frames[0], Bytes(kImageSize, 1));
    }
  }
}

}  // namespace
