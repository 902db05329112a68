/*
 * Checks how FRM files are read at the level of headers and records, without decoding a pixel.
 * Helpers build records in memory with a header whose data size need not match the bytes that
 * follow, which makes damaged and cut files easy to compose. The tests run from the type codes and
 * the 40-byte header layout to the walk, which steps from header to header by the data size and
 * reports counts, notes and left-out records. The last ones cover frame numbers: which steps count
 * as gaps, and how a selected range limits them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/frm_frame_header.h"
#include "frame/frm_record_walk.h"
#include "frame/picture_type.h"
#include "tests/support/memory_record_source.h"

namespace {

TEST(PictureTypeTest, NamesForDefinedCodesOnly) {
  // The position in this array is the type code, so the order matters.
  const char* const names[] = {"UYVY-8", "RGB-565", "RAW-8",   "YUY2-8",  "YVYU-8", "VYUY-8",
                               "RAW-10", "RAW-12",  "UYVY-16", "VYUY-16", "YUY2-16"};
  for (int32_t code = 0; code <= 10; ++code) EXPECT_EQ(PictureTypeName(code), names[code]);
  EXPECT_FALSE(PictureTypeName(11));
  EXPECT_FALSE(PictureTypeName(-1));
  EXPECT_FALSE(PictureTypeName(INT32_MIN));
}

TEST(PictureTypeTest, SelectionListPositions) {
  // A position in the selection list is not a type code: position 1 is YUY2-8, whose code is 3,
  // and position 3 is RAW-10, whose code is 6.
  const PictureType list[] = {PictureType::kUyvy8, PictureType::kYuy2_8, PictureType::kRaw8,
                              PictureType::kRaw10, PictureType::kRaw12,  PictureType::kVyuy8,
                              PictureType::kYvyu8};
  for (int32_t position = 0; position < 7; ++position) {
    EXPECT_EQ(PictureTypeForSelection(position), list[position]);
  }
  EXPECT_FALSE(PictureTypeForSelection(7));
  EXPECT_FALSE(PictureTypeForSelection(-1));
}

// A header with a nonzero value in every field. The multi-byte patterns and negative numbers
// reveal swapped bytes, swapped fields or a lost sign.
FrmFrameHeader SampleHeader() {
  FrmFrameHeader header;
  header.width = 0x04030201;
  header.height = -2;
  header.bitDepth = 0x0A0B;
  header.reserved0 = -3;
  header.reserved1 = 0x11223344;
  header.frameNumber = 7;
  header.dataSize = 0xF0E0D0C0u;
  header.pictureType = 0x55667788;
  header.reserved2[0] = 1;
  header.reserved2[1] = INT32_MIN;
  header.reserved2[2] = -1;
  return header;
}

TEST(FrmHeaderTest, LittleEndianLayout) {
  const FrmHeaderBytes bytes = SerializeFrmHeader(SampleHeader());
  // The fields lie without gaps: width at 0, height at 4, the two 16-bit fields at 8 and 10, then
  // 32-bit fields from 12 on. The data size is at 20, the type at 24 and the three reserved values
  // fill 28 to 39.
  const FrmHeaderBytes expected = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0x0B, 0x0A,
                                   0xFD, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x07, 0x00, 0x00, 0x00,
                                   0xC0, 0xD0, 0xE0, 0xF0, 0x88, 0x77, 0x66, 0x55, 0x01, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(ParseFrmHeader(bytes), SampleHeader());
}

// Builds a 4 x 1 record whose header claims dataSize bytes while pictureBytes of them really
// follow. Different values give a cut record. As the size is the same in all of them, the rule
// about records of another size doesn't come into play.
std::vector<uint8_t> Record(uint32_t dataSize, int32_t frameNumber, std::size_t pictureBytes) {
  FrmFrameHeader header;
  header.width = 4;
  header.height = 1;
  header.frameNumber = frameNumber;
  header.dataSize = dataSize;
  const FrmHeaderBytes bytes = SerializeFrmHeader(header);
  std::vector<uint8_t> record(bytes.begin(), bytes.end());
  record.resize(record.size() + pictureBytes, 0x5A);
  return record;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(FrmRecordWalkTest, EmptyFileHoldsNoRecord) {
  MemoryRecordSource source({});
  const FrmRecordCount count = CountFrmRecords(source);
  EXPECT_EQ(count.records, 0u);
  // Callers must check this before use: a file without one full header has none to give.
  EXPECT_FALSE(count.lastCompleteHeader);
}

TEST(FrmRecordWalkTest, CountsRecordsIncludingHeaderOnlyAndShortData) {
  // A header-only record, a full one, then one whose data is cut short.
  MemoryRecordSource source(Concat({Record(0, 0, 0), Record(64, 1, 64), Record(128, 2, 10)}), 7);
  const FrmRecordCount count = CountFrmRecords(source);
  EXPECT_EQ(count.records, 3u);
  // The header-only record gives no frame; the cut one does.
  EXPECT_EQ(count.pictures, 2u);
  ASSERT_TRUE(count.lastCompleteHeader);
  // A header counts as complete once its 40 bytes are there, even though only 10 of its 128 data
  // bytes follow.
  EXPECT_EQ(count.lastCompleteHeader->frameNumber, 2);

  // A last header whose data is all missing gives no frame either.
  MemoryRecordSource ended(Concat({Record(64, 1, 64), Record(128, 2, 0)}));
  EXPECT_EQ(CountFrmRecords(ended).pictures, 1u);
}

TEST(FrmRecordWalkTest, TrailingPieceOfHeaderCountsAsRecord) {
  // From the shortest piece to the longest: 39 bytes is one short of a whole header.
  for (std::size_t piece : {1u, 20u, 39u}) {
    std::vector<uint8_t> tail = Record(0, 9, 0);
    tail.resize(piece);
    MemoryRecordSource source(Concat({Record(64, 1, 64), tail}));
    const FrmRecordCount count = CountFrmRecords(source);
    EXPECT_EQ(count.records, 2u) << piece;
    ASSERT_TRUE(count.lastCompleteHeader);
    // The piece carries number 9 in its source record, but the last complete header remains that
    // of record 1.
    EXPECT_EQ(count.lastCompleteHeader->frameNumber, 1) << piece;
  }
}

TEST(FrmRecordWalkTest, DataSizeIsUnsignedAndSkipsPastTheEnd) {
  // 0xFFFFFFFF read as signed would step backwards and walk for ever.
  MemoryRecordSource source(Concat({Record(0xFFFFFFFFu, 3, 100)}));
  // The file has 140 bytes, so the skip of 4294967295 goes far past its end and the walk stops
  // after this record.
  EXPECT_EQ(CountFrmRecords(source).records, 1u);
}

TEST(FrmRecordWalkTest, ShortReadKeepsRestOfPreviousHeader) {
  FrmHeaderBytes buffer;
  // The marker shows which bytes a read leaves alone.
  buffer.fill(0xEE);
  MemoryRecordSource source({1, 2, 3});
  // Three bytes are read and reported, and the other 37 keep their old content. A caller therefore
  // has to look at the count before it trusts the buffer.
  EXPECT_EQ(ReadFrmHeader(source, buffer), 3u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[3], 0xEE);
  EXPECT_EQ(buffer[39], 0xEE);
  // At the end of the source the count is 0, which tells an ended file from one with a piece of a
  // header left.
  EXPECT_EQ(ReadFrmHeader(source, buffer), 0u);
}

TEST(FrmRecordWalkTest, NotesWhatItReadAnywayAtTheEnd) {
  std::vector<uint8_t> piece = Record(0, 9, 0);
  piece.resize(20);
  // The full note texts are compared, so a change of wording has to be made here too. The offset
  // 104 is the first record's 40 header bytes plus its 64 data bytes. A record without data, as in
  // the first case, gives no note.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> notes;
  } cases[] = {
      {"whole", Concat({Record(0, 0, 0), Record(64, 1, 64)}), {}},
      {"cut short",
       Concat({Record(64, 1, 64), Record(128, 2, 10)}),
       {"record 1 at offset 104: expected 128 data bytes, found 10 (cut short by the end of the "
        "file)"}},
      {"header piece",
       Concat({Record(64, 1, 64), piece}),
       {"record 1 at offset 104: expected 40 header bytes, found 20 (a piece of a header past "
        "the last whole record)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRecordSource source(c.bytes, 7);
    std::vector<std::string> notes;
    const FrmRecordCount count = CountFrmRecords(source);
    for (const FrmWalkNote& note : count.notes) notes.push_back(note.Text());
    EXPECT_EQ(notes, c.notes);
  }
}

TEST(FrmRecordWalkTest, AStopRequestEndsTheWalkAfterAFewThousandRecords) {
  std::vector<uint8_t> bytes;
  // More records than the 8192 at which the walk is stopped below, so the stop and the end of the
  // file can be told apart.
  for (int i = 0; i < 10000; ++i) {
    const std::vector<uint8_t> record = Record(4, i, 4);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  int asked = 0;
  MemoryRecordSource source(bytes);
  // The request is granted the second time it is asked, and by then 8192 records have been
  // counted. The walk doesn't ask after each record, so a stop takes effect with some delay.
  const FrmRecordCount stopped = CountFrmRecords(source, {}, [&] { return ++asked == 2; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.records, 8192u);
  EXPECT_EQ(asked, 2);

  MemoryRecordSource whole(bytes);
  // A callback that declines must not change the count.
  const FrmRecordCount count = CountFrmRecords(whole, {}, [] { return false; });
  EXPECT_FALSE(count.stopped);
  EXPECT_EQ(count.records, 10000u);
}

// A record of width x height and `type` whose header claims `dataSize`
// bytes, followed by `pictureBytes` of them.
std::vector<uint8_t> Sized(int32_t width, int32_t height, int32_t type, uint32_t dataSize,
                           std::size_t pictureBytes) {
  // Unlike Record, this sets size and type, from which the bytes a picture needs are worked out.
  FrmFrameHeader header;
  header.width = width;
  header.height = height;
  header.pictureType = type;
  header.dataSize = dataSize;
  const FrmHeaderBytes bytes = SerializeFrmHeader(header);
  std::vector<uint8_t> record(bytes.begin(), bytes.end());
  record.resize(record.size() + pictureBytes, 0x33);
  return record;
}

TEST(FrmRecordWalkTest, LeavesOutRecordsShortOfTheirClaimedPictureAtAnotherSize) {
  // Plain type codes, because the header field is an integer and may hold codes without a defined
  // type, such as the 57 below.
  constexpr int32_t kUyvy = 0;
  constexpr int32_t kRaw8 = 2;
  // A whole 4 x 1 UYVY picture: 8 data bytes, 48 with the header. The offsets expected below are
  // multiples of this.
  const std::vector<uint8_t> small = Sized(4, 1, kUyvy, 8, 8);
  // A record is left out when its size differs from the last one kept and it holds less data than
  // its picture needs. In the first case record 3 at offset 3 * 48 = 144 claims 4096 x 4096, or
  // 33554432 bytes, and has 64. A short record of the same size stays, as does a first record.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // When set, this type replaces the record's own in the size calculation. An 8 x 1 RAW-8 record
    // with 8 bytes is whole by itself, but as UYVY-8 it would need 16.
    std::optional<PictureType> decodedAs;
    uint32_t pictures;
    uint32_t leftOut;
    std::pair<int32_t, int32_t> size;  // of the last header kept
    std::optional<FrmLeftOutRecord> first;
  } cases[] = {
      {"a damaged last header",
       Concat({small, small, small, Sized(4096, 4096, kUyvy, 64, 64)}),
       {}, 3, 1, {4, 1}, FrmLeftOutRecord{3, 144, 4096, 4096, 4096 * 4096 * 2, 64}},
      {"a damaged last header cut short by the end of the file",
       Concat({small, Sized(100, 100, kUyvy, 20000, 10)}),
       {}, 1, 1, {4, 1}, FrmLeftOutRecord{1, 48, 100, 100, 20000, 10}},
      {"no data at another size",
       Concat({small, Sized(8, 8, kUyvy, 0, 0)}),
       {}, 1, 1, {4, 1}, FrmLeftOutRecord{1, 48, 8, 8, 128, 0}},
      {"damaged headers of one size, each compared with the record kept",
       Concat({small, Sized(64, 64, kUyvy, 64, 64), Sized(64, 64, kUyvy, 64, 64), small}),
       {}, 2, 2, {4, 1}, FrmLeftOutRecord{1, 48, 64, 64, 8192, 64}},
      {"the last record cut short at the size before",
       Concat({small, Sized(4, 1, kUyvy, 8, 3)}), {}, 2, 0, {4, 1}, {}},
      {"a whole record of another size", Concat({small, Sized(2, 1, kUyvy, 4, 4)}),
       {}, 2, 0, {2, 1}, {}},
      {"a first record, with none before it",
       Concat({Sized(64, 64, kUyvy, 64, 64), small}), {}, 2, 0, {4, 1}, {}},
      {"the record's own type", Concat({Sized(4, 1, kRaw8, 4, 4), Sized(8, 1, kRaw8, 8, 8)}),
       {}, 2, 0, {8, 1}, {}},
      {"the type decoded as",
       Concat({Sized(4, 1, kRaw8, 4, 4), Sized(8, 1, kRaw8, 8, 8)}),
       PictureType::kUyvy8, 1, 1, {4, 1}, FrmLeftOutRecord{1, 44, 8, 1, 16, 8}},
      {"a type without decoding needs a byte a pixel",
       Concat({Sized(4, 1, kRaw8, 4, 4), Sized(8, 1, 57, 7, 7), Sized(8, 1, 57, 8, 8)}),
       {}, 2, 1, {8, 1}, FrmLeftOutRecord{1, 44, 8, 1, 8, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRecordSource source(c.bytes, 7);
    const FrmRecordCount count = CountFrmRecords(source, c.decodedAs);
    EXPECT_EQ(count.pictures, c.pictures);
    EXPECT_EQ(count.leftOut, c.leftOut);
    ASSERT_TRUE(count.lastCompleteHeader);
    // The size must be that of the last record kept. Taking it from a left-out header would give
    // 4096 x 4096 in the first case.
    EXPECT_EQ(count.lastCompleteHeader->width, c.size.first);
    EXPECT_EQ(count.lastCompleteHeader->height, c.size.second);
    // Has to stop the test on a mismatch, since the lines below dereference the value.
    ASSERT_EQ(count.firstLeftOut.has_value(), c.first.has_value());
    if (!c.first) continue;
    EXPECT_EQ(count.firstLeftOut->record, c.first->record);
    EXPECT_EQ(count.firstLeftOut->offset, c.first->offset);
    EXPECT_EQ(count.firstLeftOut->width, c.first->width);
    EXPECT_EQ(count.firstLeftOut->height, c.first->height);
    EXPECT_EQ(count.firstLeftOut->needed, c.first->needed);
    EXPECT_EQ(count.firstLeftOut->held, c.first->held);
  }
}

// Each kind of record with its number and offset, the data skipped by the
// walk or taken by the caller, and nothing after a piece of a header.
TEST(FrmRecordWalkTest, GivesEachRecordWithItsKindNumberAndOffset) {
  using Kind = FrmWalkedRecord::Kind;
  // Shorter than a header, so it can't be taken for a record of its own.
  const std::vector<uint8_t> piece(7, 1);
  const std::vector<uint8_t> bytes =
      Concat({Record(8, 10, 8), Record(0, 11, 0), Record(16, 12, 16), Record(64, 13, 5), piece});
  struct Expected {
    Kind kind;
    uint64_t offset;
    int32_t frameNumber;
    uint64_t held;
  };
  // Offsets add up from 40 header bytes plus the data: 48, then 88, then 144. The last record
  // claims 64 bytes and has 5, but the 7 bytes of the piece behind it count as its data too, which
  // makes 12.
  const Expected expected[] = {{Kind::kWhole, 0, 10, 8},
                               {Kind::kWithoutData, 48, 11, 0},
                               {Kind::kWhole, 88, 12, 16},
                               {Kind::kCutShort, 144, 13, 12}};
  // The data after a header may be skipped by the walk or read by the caller from the same source.
  // Both ways must lead to the same next header.
  for (const bool callerTakesData : {false, true}) {
    SCOPED_TRACE(callerTakesData);
    MemoryRecordSource source(bytes, 5);
    FrmRecordWalk walk(source);
    for (uint32_t i = 0; i < 4; ++i) {
      std::optional<FrmWalkedRecord> record = walk.NextHeader();
      ASSERT_TRUE(record);
      EXPECT_EQ(record->record, i);
      EXPECT_EQ(record->offset, expected[i].offset);
      EXPECT_EQ(record->header.frameNumber, expected[i].frameNumber);
      if (callerTakesData) {
        std::vector<uint8_t> data(record->header.dataSize);
        std::size_t taken = 0;
        while (taken < data.size()) {
          // A read may return fewer bytes than asked for, so the loop goes on until the data is
          // complete or a read gives 0.
          const std::size_t got = source.Read(std::span(data).subspan(taken));
          if (got == 0) break;
          taken += got;
        }
        EXPECT_EQ(taken, expected[i].held);
        // Of the cut record the piece behind is its data.
        if (i == 3) break;
      } else {
        // The kind and the bytes held are checked only on this branch, after the skip has
        // established how much data is there.
        walk.SkipData(*record);
        EXPECT_EQ(record->kind, expected[i].kind);
        EXPECT_EQ(record->dataHeld, expected[i].held);
      }
    }
    EXPECT_FALSE(walk.Next());
  }

  MemoryRecordSource pieceAlone(Concat({Record(8, 1, 8), piece}));
  FrmRecordWalk walk(pieceAlone);
  EXPECT_EQ(walk.Next()->kind, Kind::kWhole);
  const std::optional<FrmWalkedRecord> last = walk.Next();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->kind, Kind::kHeaderPiece);
  EXPECT_EQ(last->record, 1u);
  // The first record takes 40 + 8 bytes, so the piece starts at 48.
  EXPECT_EQ(last->offset, 48u);
  EXPECT_EQ(last->headerBytes, 7u);
  EXPECT_FALSE(walk.Next());
}

}  // namespace

TEST(FrmNumberStepTest, GapsUpToTheBoundAndBreaksBeyondIt) {
  using Kind = FrmNumberStep::Kind;
  // The missing numbers are after - before - 1: from 11 to 17 that is 5. The bound itself is still
  // a gap and one more is a break, which reports none missing. The cases with INT32_MIN and
  // INT32_MAX need a difference that doesn't fit 32 bits.
  struct Case {
    int32_t before, after;
    Kind kind;
    uint32_t missing;
  } const cases[] = {
      {10, 11, Kind::kNext, 0},
      {0, 0, Kind::kNext, 0},  // a capture that numbers no frame
      {11, 17, Kind::kGap, 5},
      {-3, -1, Kind::kGap, 1},
      {0, 1 + static_cast<int32_t>(kMostMissingFrameNumbers), Kind::kGap,
       static_cast<uint32_t>(kMostMissingFrameNumbers)},
      {0, 2 + static_cast<int32_t>(kMostMissingFrameNumbers), Kind::kBreak, 0},
      {18, 3, Kind::kBreak, 0},
      {INT32_MAX, INT32_MIN, Kind::kBreak, 0},  // a counter's wrap
      {INT32_MIN, INT32_MAX, Kind::kBreak, 0},
  };
  for (const Case& c : cases) {
    const FrmNumberStep step = FrmNumberStep::Between(c.before, c.after);
    EXPECT_EQ(step.kind, c.kind) << c.before << " to " << c.after;
    EXPECT_EQ(step.missing, c.missing) << c.before << " to " << c.after;
  }
}

TEST(FrmRecordWalkTest, GapsAreCountedBetweenTheFramesSelected) {
  // Numbers 10 11 17 18, a record without data numbered 19, then 21 after
  // it, a break back to 3 and one far ahead.
  const std::vector<uint8_t> bytes =
      Concat({Record(4, 10, 4), Record(4, 11, 4), Record(4, 17, 4), Record(4, 18, 4),
              Record(0, 19, 0), Record(4, 21, 4), Record(4, 3, 4), Record(4, 900000, 4)});
  MemoryRecordSource source(bytes);
  const FrmRecordCount count = CountFrmRecords(source);
  // Each gap holds the frame before it, the first missing number and how many are missing. Frame 1
  // has number 11, so 12 to 16 are missing. Frame 3 has number 18 and the next frame 21; number 19
  // counts as missing since its record has no data and is no frame.
  const std::vector<FrmNumberGap> gaps{{1, 12, 5}, {3, 19, 2}};
  EXPECT_EQ(count.gaps, gaps);

  // A range takes the gaps between its own frames alone: 17 and 18 are
  // frames 0 and 1 of those selected, 21 frame 2.
  MemoryRecordSource again(bytes);
  // The range keeps 17, 18 and 21. The gap before 17 disappears because frame 11 lies outside the
  // range, and the one after 18 is now counted from frame 1.
  FrmPictureSelection selection(FrameRange{FrameRange::Measure::kFrameNumber, 15, 25});
  const FrmRecordCount ranged = CountFrmRecords(again, std::nullopt, {}, &selection);
  EXPECT_EQ(ranged.gaps, (std::vector<FrmNumberGap>{{1, 19, 2}}));
}
