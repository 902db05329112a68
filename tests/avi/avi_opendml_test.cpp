// OpenDML files: several RIFF parts, 'indx' super indexes, 'ix00' standard
// indexes and offsets past 4 GB (in a sparse file, so no gigabytes are
// written).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/avi/avi_file_services.h"
#include "tests/avi/avi_test_support.h"

namespace {

// Files are assembled byte by byte at known offsets, so each test decides what the indexes say and
// can compare the frames read back with the bytes stored. MakeFile lays out two RIFF parts as
// separate pieces, fills in the fields that depend on later offsets and writes the pieces to disk;
// the first test reads the result with good, absent and broken super indexes. The second test
// builds its file in memory and looks only at the stream lengths the reader reports.
constexpr int kWidth = 4;
constexpr int kHeight = 2;
// Four 24-bit pixels take 12 bytes, already a multiple of 4, so two rows need no padding: 2 * 12 =
// 24.
constexpr std::size_t kImageSize = 24;
// A 24-byte head and one 16-byte entry for each RIFF part. It must match what SuperIndexBytes
// returns for two entries, or filling in the index would move everything behind it.
constexpr std::size_t kSuperIndexSize = 24 + 2 * 16;
// One past the listed frames 0 to 4, so its bytes match none of theirs.
constexpr int kUnlisted = 5;

// Frames start 40 apart and span 24 values, so neighbours never share a byte: frame 1 holds 40 to
// 63, frame 2 holds 80 to 103. From frame 6 on the values wrap at 256.
std::vector<uint8_t> FrameBytes(int frame) {
  std::vector<uint8_t> bytes(kImageSize);
  for (std::size_t i = 0; i < kImageSize; ++i) bytes[i] = static_cast<uint8_t>(frame * 40 + i);
  return bytes;
}

struct StandardIndex {
  uint64_t offset = 0;  // of the 'ix00' chunk header
  uint32_t size = 0;    // of the whole chunk
  uint32_t frames = 0;
};

// kBrokenSuperIndex keeps a well-formed super index whose entries point beyond the end of the
// file.
enum class Indexing { kSuperIndex, kNoSuperIndex, kBrokenSuperIndex };

class AviOpenDml : public AviTempDir {
 protected:
  // Two RIFF parts of `framesInPart[p]` frames; each part may start with a
  // hole of `gap[p]` bytes held by a JUNK chunk.
  std::string MakeFile(Indexing indexing, const uint32_t gap[2]) {
    const int framesInPart[2] = {3, 2};
    std::vector<StandardIndex> standard;
    // Ends up as head and tail of part 0, then head and tail of part 1; the code below relies on
    // that order.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pieces;  // offset, bytes
    std::vector<uint64_t> riffSizeFields;

    std::vector<SketchStream> streams(1);
    streams[0].header = VideoHeader(5);
    streams[0].format = InfoHeaderBytes(kWidth, kHeight, 24);
    if (indexing != Indexing::kNoSuperIndex) streams[0].superIndex.assign(kSuperIndexSize, 0);

    uint64_t position = 0;
    int frame = 0;
    for (int part = 0; part < 2; ++part) {
      RiffBuilder head(position);
      // The size stays 0 for now, because the end of the part is not known yet; only the place of
      // the field is kept.
      riffSizeFields.push_back(head.ChunkHeader("RIFF", 0) + 4);
      head.FourCc(part == 0 ? "AVI " : "AVIX");
      if (part == 0) AppendHeaderList(head, streams);
      // Only the JUNK header goes into the piece. Its body is skipped by moving the position, so
      // it takes no memory.
      if (gap[part] > 0) head.ChunkHeader("JUNK", gap[part]);
      pieces.emplace_back(position, head.Data());
      position = head.Position() + gap[part];

      RiffBuilder tail(position);
      // Points at the 'movi' characters themselves, the base for the offsets in both ix00 and
      // idx1.
      const uint64_t movi = tail.BeginList("LIST", "movi") + 8;
      std::vector<uint64_t> chunkOffsets;
      for (int i = 0; i < framesInPart[part]; ++i, ++frame) {
        // The second chunk is a '00dc' while the indexes say '00db'; a scan has to take both ids
        // as stream 0 to find every frame.
        chunkOffsets.push_back(tail.Chunk(i % 2 == 0 ? "00db" : "00dc", FrameBytes(frame)));
      }
      StandardIndex index;
      index.offset = tail.BeginChunk("ix00");
      index.frames = static_cast<uint32_t>(chunkOffsets.size());
      AppendStandardIndexHead(tail, "00db", index.frames, movi);  // past 4 GB in the sparse file
      for (std::size_t i = 0; i < chunkOffsets.size(); ++i) {
        // Offsets here lead to the data, past the 8-byte chunk header: 12, 44, 76 from the base.
        // They stay small enough for 32 bits even when the base is past 4 GB.
        tail.U32(static_cast<uint32_t>(chunkOffsets[i] + 8 - movi));
        // The second entry becomes 0x80000018. Its frame comes back with 24 bytes only if the
        // reader keeps the top bit out of the length.
        tail.U32(static_cast<uint32_t>(kImageSize) | (i == 1 ? 0x80000000u : 0));
      }
      tail.End();
      index.size = static_cast<uint32_t>(tail.Position() - index.offset);
      standard.push_back(index);
      // A chunk no index lists: only a scan of 'movi' finds it.
      tail.Chunk("00db", FrameBytes(kUnlisted));
      tail.End();
      if (part == 0) {
        // idx1 covers the first part only.
        tail.BeginChunk("idx1");
        for (uint64_t offset : chunkOffsets) {
          tail.FourCc("00db");
          tail.U32(0x10);
          // Unlike ix00, idx1 points at the chunk header: 4, 36, 68 from the base.
          tail.U32(static_cast<uint32_t>(offset - movi));
          tail.U32(static_cast<uint32_t>(kImageSize));
        }
        tail.End();
      }
      pieces.emplace_back(position, tail.Data());
      position = tail.Position();
    }

    if (indexing != Indexing::kNoSuperIndex) {
      std::vector<SuperIndexEntry> entries;
      for (const StandardIndex& index : standard) {
        // Here `position` is the length of the finished file, so adding 100 lands outside it.
        entries.push_back({indexing == Indexing::kBrokenSuperIndex ? position + 100 : index.offset,
                           index.size, index.frames});
      }
      streams[0].superIndex = SuperIndexBytes("00db", entries);
      RiffBuilder head(0);
      head.ChunkHeader("RIFF", 0);
      head.FourCc("AVI ");
      AppendHeaderList(head, streams);
      if (gap[0] > 0) head.ChunkHeader("JUNK", gap[0]);
      // The new head has the length of the one with the zeroed index, so the offsets already
      // collected still hold.
      pieces[0].second = head.Data();
    }

    const std::string path = PathOf("opendml.avi");
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(descriptor, 0);
    // Nothing is written between the pieces, which leaves the JUNK bodies as holes that read as
    // zeros.
    for (const auto& [offset, bytes] : pieces) {
      EXPECT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                static_cast<ssize_t>(bytes.size()));
    }
    // RIFF sizes: each part up to the next one.
    const uint64_t partEnds[2] = {pieces[2].first, position};
    for (int part = 0; part < 2; ++part) {
      uint8_t size[4];
      // A RIFF size counts from behind its own field. These writes must follow the pieces, which
      // carry 0 in that place.
      const uint64_t value = partEnds[part] - (riffSizeFields[part] + 4);
      for (int i = 0; i < 4; ++i) size[i] = static_cast<uint8_t>(value >> (8 * i));
      EXPECT_EQ(pwrite(descriptor, size, 4, static_cast<off_t>(riffSizeFields[part])), 4);
    }
    close(descriptor);
    return path;
  }
};

TEST_F(AviOpenDml, FramesOfEveryRiffPartAreRead) {
  const uint32_t noGap[2] = {0, 0};
  // The 4 GB file: the second part's frames and index lie past 2^32.
  const uint32_t holes[2] = {0xF0000000u, 0x20000000u};
  for (Indexing indexing :
       {Indexing::kSuperIndex, Indexing::kNoSuperIndex, Indexing::kBrokenSuperIndex}) {
    // The holes add up to 0x110000000 bytes, above 2^32, while each alone still fits the 32-bit
    // size of its chunk.
    for (const uint32_t* gap : {noGap, holes}) {
      SCOPED_TRACE(testing::Message()
                   << "indexing " << static_cast<int>(indexing) << " gap " << gap[0]);
      const std::string path = MakeFile(indexing, gap);
      if (gap[0] > 0) {
        EXPECT_GT(std::filesystem::file_size(path), uint64_t{1} << 32);
      }
      // Without a usable super index, idx1 covers only the first part: the
      // reader scans the 'movi' lists of both.
      const std::vector<int> expected = indexing == Indexing::kSuperIndex
                                            ? std::vector<int>{0, 1, 2, 3, 4}
                                            : std::vector<int>{0, 1, 2, kUnlisted, 3, 4, kUnlisted};
      const ReadBack back = ReadAvi(path);
      ASSERT_TRUE(back.ok);
      // Five frames through the super index; seven by scanning, 3 + 1 in the first part and 2 + 1
      // in the second, with the unlisted chunk last in each.
      ASSERT_EQ(back.frames.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(back.frames[i], FrameBytes(expected[i])) << "frame " << i;
      }
      std::filesystem::remove(path);
    }
  }
}

// Every stream's super index names one large standard index: what is read of
// standard indexes, for all streams together, stays within the file's length.
TEST_F(AviOpenDml, StandardIndexesNamedByManyStreamsAreReadWithinTheFileLength) {
  constexpr int kStreams = 8;
  constexpr uint32_t kEntries = 1024;
  // Returns the file together with the offset and size of its ix00 chunk. The super indexes come
  // before that chunk, so the file is built twice: the first pass finds the place, the second
  // names it. Both passes have the same layout, as only values change.
  const auto build = [&](uint64_t ixOffset, uint32_t ixSize) {
    std::vector<SketchStream> streams(kStreams);
    const std::vector<uint8_t> super = SuperIndexBytes("00db", {{ixOffset, ixSize, kEntries}});
    for (SketchStream& stream : streams) {
      stream.header = VideoHeader(1);
      stream.format = InfoHeaderBytes(kWidth, kHeight, 24);
      stream.superIndex = super;
    }
    RiffBuilder riff;
    riff.BeginList("RIFF", "AVI ");
    AppendHeaderList(riff, streams);
    riff.BeginList("LIST", "movi");
    uint64_t frame = 0;
    for (int k = 0; k < kStreams; ++k) {
      // Each stream gets one chunk of its own, '00db' to '07db', besides the index they share.
      const std::string id = "0" + std::to_string(k) + "db";
      const uint64_t at = riff.Chunk(id.c_str(), FrameBytes(k));
      if (k == 0) frame = at + 8;
    }
    const uint64_t ix = riff.BeginChunk("ix00");
    AppendStandardIndexHead(riff, "00db", kEntries, 0);
    for (uint32_t i = 0; i < kEntries; ++i) {
      // The base offset is 0, so this is an absolute position. All 1024 entries name the same 24
      // bytes, which makes the index large and the file small.
      riff.U32(static_cast<uint32_t>(frame));
      riff.U32(kImageSize);
    }
    riff.End();
    const auto size = static_cast<uint32_t>(riff.Position() - ix);
    riff.End();
    riff.End();
    return std::make_pair(riff.Data(), std::make_pair(ix, size));
  };
  const auto first = build(0, 0);
  const std::vector<uint8_t> bytes = build(first.second.first, first.second.second).first;
  const std::string path = PathOf("shared.avi");
  WriteBytes(path, bytes);

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  uint64_t entries = 0;
  for (int32_t k = 0; k < kStreams; ++k) {
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, 0, k), AVIERR_OK);
    const int64_t length = AVIStreamLength(stream);
    // Running out of the shared allowance must not leave a stream empty.
    EXPECT_GE(length, 1) << k;
    entries += static_cast<uint64_t>(length);
    AVIStreamRelease(stream);
  }
  AVIFileRelease(file);
  // A standard index entry takes 8 bytes. Reading the whole index for each of the eight streams
  // would come to 8 * 1024 * 8 = 65536 bytes, far more than the file, whose bulk is a single
  // 8192-byte table.
  EXPECT_LE(entries * 8, bytes.size());
}

}  // namespace
