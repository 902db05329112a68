/*
 * Runs whole conversions from AVI to FRM on files made for each test: WriteAvi makes the source,
 * ConvertAviToFrm runs the job, and the destination's bytes, the status items and the reported
 * failures are compared. ExpectedRecord builds the reference records by encoding one whole picture
 * at a time, so the tests check what the conversion adds around the encoder: order, frame numbers,
 * orientation and what is left in the destination after a failure. Failures come from faults
 * injected at a given call of an operation, or from a child process with a file size limit.
 */
#include "convert/avi_to_frm.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "convert/run_texts.h"
#include "frame/bitmap24.h"
#include "frame/frm_picture_encode.h"
#include "platform/avi/avi_fault_injection.h"
#include "platform/file/exceptions.h"
#include "platform/file/file_fault_injection.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/file_size_limit.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

// The record the encoding makes of one bottom-up bitmap.
std::vector<uint8_t> ExpectedRecord(int32_t selection, const std::vector<uint8_t>& bitmap,
                                    int32_t width, int32_t height, bool flip, int32_t frameNumber) {
  // Neither optional is checked, so the selection has to be a position from 0 to 6 and the size
  // one that can be stored.
  const PictureType type = *PictureTypeForSelection(selection);
  const FrmRecordSizing sizing = *SizeFrmRecord(type, width, height);
  FrmFrameHeader header;
  header.width = width;
  header.height = height;
  header.bitDepth = sizing.bitDepth;
  header.frameNumber = frameNumber;
  header.dataSize = static_cast<uint32_t>(sizing.dataSize);
  header.pictureType = static_cast<int32_t>(sizing.pictureType);
  const FrmHeaderBytes headerBytes = SerializeFrmHeader(header);
  std::vector<uint8_t> record(headerBytes.begin(), headerBytes.end());
  // The data area can be longer than the picture, 64 bytes for 2 x 1 pixels for example. Bytes the
  // encoder leaves alone count as zero here.
  std::vector<uint8_t> data(sizing.dataSize);
  EncodeFrmPicture(type, {bitmap.data(), width, height, Bitmap24Stride(width)}, flip, data);
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

// Records follow each other in the file with nothing between them, so the joined records are the
// whole expected file.
std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The colour depends on column, row and seed, so a swapped frame, a mirrored picture or a shifted
// row shows up in the bytes. Sums wrap to a byte: seed 90 at x 3, row 1 has red 270 + 3 = 273,
// stored as 17.
std::vector<uint8_t> Picture(int32_t width, int32_t height, uint8_t seed) {
  return MakeBitmap(width, height, [&](int32_t x, int32_t row) {
    return Bgr{static_cast<uint8_t>(seed + 7 * x), static_cast<uint8_t>(seed + 31 * row),
               static_cast<uint8_t>(seed * 3 + x * row)};
  });
}

// The members are built in the order they are declared: dir comes first because both paths lie in
// it, and the job is made from the paths. One status serves all runs of a test and keeps
// collecting, so a test clears items or failures before a run whose lists it compares whole.
class AviToFrmTest : public testing::Test {
 protected:
  // Faults are set through free functions and not held by the fixture. TearDown runs also after a
  // failed ASSERT, so an unused fault cannot strike in the next test.
  void TearDown() override {
    ClearAviFaults();
    ClearFileFaults();
  }

  TempDir dir;
  std::string source = dir.Path("take.avi");
  std::string destination = dir.Path("take.frm");
  AviToFrmJob job = AviJob(source, destination);
  RecordingStatus status;
};

const std::vector<std::string> kNoMessages;

}  // namespace

TEST_F(AviToFrmTest, WritesOneRecordPerFrameWithTheStatusInOrder) {
  const std::vector<std::vector<uint8_t>> frames = {Picture(4, 2, 1), Picture(4, 2, 90)};
  WriteAvi(source, 4, 2, frames);
  for (const int32_t flip : {0, 1}) {
    SCOPED_TRACE(flip);
    job.flipVertical = flip;
    status.items.clear();
    ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
    EXPECT_EQ(status.Messages(), kNoMessages);
    EXPECT_EQ(ReadBytes(destination), Concat({ExpectedRecord(0, frames[0], 4, 2, flip, 0),
                                              ExpectedRecord(0, frames[1], 4, 2, flip, 1)}));
    // Six items come before the first frame, the last of them the real total; then each frame
    // sends its type name and its position. The counter therefore ends at 1 for two frames.
    const std::vector<std::pair<int, std::string>> expected = {
        {kStatusTypeLabel, "ピクチャタイプ："},
        {kStatusFramesDone, "0"},
        {kStatusTotal, "0"},
        {kStatusPhase, "AVI->FRM変換中"},
        {kStatusSeparator, "/"},
        {kStatusTotal, "2"},
        {kStatusTypeName, "UYVY-8"},
        {kStatusFramesDone, "0"},
        {kStatusTypeName, "UYVY-8"},
        {kStatusFramesDone, "1"}};
    EXPECT_EQ(status.items, expected);
  }
}

TEST_F(AviToFrmTest, RedThenBlueInEveryWrittenType) {
  // The pair shares the colour values of its left, red pixel: U 84 and V 255. Blue gives only its
  // luma 29 beside red's 76, so each row below is the same four values in another order, or the
  // luma alone.
  const std::vector<uint8_t> bitmap = MakeBitmap(2, 1, [](int32_t x, int32_t) {
    return x == 0 ? Bgr{0, 0, 255} : Bgr{255, 0, 0};
  });
  WriteAvi(source, 2, 1, {bitmap});
  // RAW-10 and RAW-12 hold the luma shifted up to their sample range.
  struct Case {
    int32_t selection;
    int32_t pictureType;
    int16_t bitDepth;
    // For the shifted types, 76 * 4 = 304 is 0x0130 and 76 * 16 = 1216 is 0x04C0, both stored high
    // byte first.
    std::vector<uint8_t> row;
  } const cases[] = {
      {0, 0, 8, {84, 76, 255, 29}},
      {1, 3, 8, {76, 84, 29, 255}},
      {2, 2, 8, {76, 29}},
      {3, 6, 10, {0x01, 0x30, 0x00, 0x74}},
      {4, 7, 12, {0x04, 0xC0, 0x01, 0xD0}},
      {5, 5, 8, {255, 76, 84, 29}},
      {6, 4, 8, {76, 255, 29, 84}},
  };
  for (const Case& c : cases) {
    job.pictureType = PictureTypeForSelection(c.selection);
    ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
    const std::vector<uint8_t> bytes = ReadBytes(destination);
    // A record is a 40-byte header and the data, here 64 bytes in every type, though the row fills
    // 2 or 4 of them. The comparison below covers only the row.
    ASSERT_EQ(bytes.size(), 40u + 64u) << c.selection;
    const FrmFrameHeader header = FrmHeaders(bytes).at(0);
    EXPECT_EQ(header.pictureType, c.pictureType);
    EXPECT_EQ(header.bitDepth, c.bitDepth);
    EXPECT_EQ(header.dataSize, 64u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 40 + c.row.size()), c.row);
  }
}

TEST_F(AviToFrmTest, RecordSizesAtVga) {
  const std::vector<uint8_t> picture = Picture(640, 480, 9);
  WriteAvi(source, 640, 480, {picture, picture, picture});
  // Selection 0 takes 2 bytes a pixel: 3 * (40 + 614400) = 1843320. Selection 2 takes 1: 3 * (40 +
  // 307200) = 921720.
  const std::pair<int32_t, uintmax_t> cases[] = {{0, 1843320}, {2, 921720}};
  for (const auto& [selection, size] : cases) {
    job.pictureType = PictureTypeForSelection(selection);
    ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
    EXPECT_EQ(fs::file_size(destination), size) << selection;
  }
  EXPECT_EQ(status.Messages(), kNoMessages);
}

TEST_F(AviToFrmTest, FrameNumbersAreStreamPositions) {
  WriteAvi(source, 4, 2, {Picture(4, 2, 1), Picture(4, 2, 2), Picture(4, 2, 3)}, 5);
  ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
  const std::vector<FrmFrameHeader> headers = FrmHeaders(ReadBytes(destination));
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].frameNumber, 5);
  EXPECT_EQ(headers[2].frameNumber, 7);
  // The total is the end position, 5 + 3 = 8, and not the number of frames, so the counter's last
  // value stays one below it.
  EXPECT_EQ(status.Last(kStatusTotal), "8");
  EXPECT_EQ(status.Last(kStatusFramesDone), "7");
}

// A stream is converted whole, every frame numbered by its position, or,
// when its last position passes what a frame number holds, refused before
// the destination is made; the dialog's counters show positions in full.
TEST_F(AviToFrmTest, PositionsPastTheFrameNumberRangeAreRefusedNotCut) {
  struct Case {
    uint32_t start;
    int frames;
    uint32_t headerLength;  // 0: as written
    // Converted: the texts of the total and of the last frame counter.
    std::optional<std::string> total;
    std::optional<std::string> lastCounter;
  } const cases[] = {
      {0, 20, 0, "20", "19"},
      {0, 20, 0xFFFFFFFF, "20", "19"},
      {0, 20, 0x80000000, "20", "19"},
      {0x7FFFFFEC, 20, 0, "2147483648", "2147483647"},
      {0xFFFFFFFF, 0, 0, "4294967295", std::nullopt},
      {0x7FFFFFED, 20, 0, std::nullopt, std::nullopt},
      {0x7FFFFFFE, 20, 0, std::nullopt, std::nullopt},
      {0x80000000, 20, 0, std::nullopt, std::nullopt},
      {0xFFFFFFFF, 20, 0, std::nullopt, std::nullopt},
      {0xFFFFFFFF, 20, 0xFFFFFFFF, std::nullopt, std::nullopt},
  };
  // The limit is on the last position: start 0x7FFFFFEC with 20 frames ends at 2147483647 and is
  // converted, one later is refused. A stream with no frames has no last position to refuse, and a
  // length in the stream header that does not match the frames changes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.frames << " " << c.headerLength);
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < c.frames; ++f) frames.push_back(Picture(4, 2, static_cast<uint8_t>(f)));
    WriteAvi(source, 4, 2, frames, c.start);
    if (c.headerLength != 0) SetStreamHeaderLength(source, c.headerLength);
    // Without this a file left by the case before would hide whether this run made one.
    fs::remove(destination);
    status.items.clear();
    status.failures.clear();
    const RunResult result = ConvertAviToFrm(job, status);
    const bool finished = result.Finished();
    // Counted in 64 bits: 0xFFFFFFFF + 20 - 1 is 4294967314, which would wrap to 18 in 32 bits.
    const int64_t last = int64_t{c.start} + c.frames - 1;
    if (c.total) {
      EXPECT_TRUE(finished);
      EXPECT_EQ(status.Messages(), kNoMessages);
      EXPECT_TRUE(result.failures.empty());
      const std::vector<FrmFrameHeader> headers = FrmHeaders(ReadBytes(destination));
      ASSERT_EQ(headers.size(), frames.size());
      for (std::size_t f = 0; f < headers.size(); ++f) {
        EXPECT_EQ(headers[f].frameNumber, int64_t{c.start} + static_cast<int64_t>(f));
      }
      EXPECT_EQ(status.Last(kStatusTotal), c.total);
      EXPECT_EQ(status.Last(kStatusFramesDone), c.lastCounter.value_or("0"));
    } else {
      EXPECT_FALSE(finished);
      EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kUnsupported))});
      ASSERT_EQ(result.failures.size(), 1u);
      EXPECT_EQ(result.failures[0].file, source);
      EXPECT_EQ(result.failures[0].cause, "stream positions " + std::to_string(c.start) + " to " +
                                        std::to_string(last) +
                                        ": an FRM frame number holds positions up to 2147483647");
      EXPECT_FALSE(fs::exists(destination));
      EXPECT_EQ(status.Last(kStatusTotal), std::nullopt);
    }
  }
}

TEST_F(AviToFrmTest, EmptyStreamGivesAnEmptyFile) {
  WriteAvi(source, 4, 2, {});
  ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
  EXPECT_TRUE(fs::exists(destination));
  EXPECT_EQ(fs::file_size(destination), 0u);
  EXPECT_EQ(status.Last(kStatusTotal), "0");
  EXPECT_EQ(status.Messages(), kNoMessages);
}

TEST_F(AviToFrmTest, FailuresBeforeTheDestinationLeaveItUntouched) {
  WriteAvi(source, 4, 2, {Picture(4, 2, 1)});
  WriteBytes(destination, {'o', 'l', 'd'});
  const std::pair<AviOperation, std::string_view> faults[] = {
      {AviOperation::kFileOpen, Shown(RunMessage::kAviOpen)},
      {AviOperation::kFileInfo, Shown(RunMessage::kAviInfo)},
      {AviOperation::kGetStream, Shown(RunMessage::kGetStream)},
      {AviOperation::kStreamInfo, Shown(RunMessage::kStreamInfo)},
      {AviOperation::kGetFrameOpen, Shown(RunMessage::kFrameDecoderOpen)},
  };
  for (const auto& [operation, message] : faults) {
    status.failures.clear();
    // Call 0 is the first call of the operation. Each fault stops the run before any status item
    // is sent and before the destination is touched, which the two checks at the end confirm for
    // all runs at once.
    InjectAviFault(operation, 0);
    EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
    ClearAviFaults();
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(message)});
  }
  for (const int32_t selection : {-1, 7}) {
    status.failures.clear();
    job.pictureType = PictureTypeForSelection(selection);
    EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kPictureType))});
  }
  EXPECT_EQ(ReadBytes(destination), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(status.items.empty());
}

TEST_F(AviToFrmTest, FileWithoutStreams) {
  // RIFF AVI: hdrl with a main header of 0 streams, an empty movi list.
  std::vector<uint8_t> avi = {'R', 'I', 'F', 'F', 96,  0,   0,  0, 'A', 'V', 'I',
                              ' ', 'L', 'I', 'S', 'T', 68,  0,  0, 0,   'h', 'd',
                              'r', 'l', 'a', 'v', 'i', 'h', 56, 0, 0,   0};
  avi.resize(avi.size() + 56, 0);
  // The header's data starts at byte 32 and the flags are its fourth 32-bit field, 12 bytes in.
  avi[32 + 12] = 0x10;  // dwFlags: has an index
  const std::vector<uint8_t> movi = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'm', 'o', 'v', 'i'};
  avi.insert(avi.end(), movi.begin(), movi.end());
  WriteBytes(source, avi);
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kNoVideoStream))});
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(AviToFrmTest, DestinationThatCannotBeCreated) {
  WriteAvi(source, 4, 2, {Picture(4, 2, 1)});
  job.destination = dir.Path("missing/take.frm");
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kFrmOpen))});
}

TEST_F(AviToFrmTest, FailedFrameKeepsTheCompleteRecordsBefore) {
  const std::vector<std::vector<uint8_t>> frames = {Picture(4, 2, 1), Picture(4, 2, 2)};
  WriteAvi(source, 4, 2, frames);
  InjectAviFault(AviOperation::kGetFrame, 1);
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kGetFrame))});
  // Only the record of the failed frame is missing. The expected flip is true because the job as
  // the fixture makes it flips the picture.
  EXPECT_EQ(ReadBytes(destination), ExpectedRecord(0, frames[0], 4, 2, true, 0));

  status.failures.clear();
  // Closing the decoder comes after the last frame, so the run counts as failed although the
  // destination is complete.
  InjectAviFault(AviOperation::kGetFrameClose, 0);
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  EXPECT_EQ(status.Messages(),
            std::vector<std::string>{std::string(Shown(RunMessage::kFrameDecoderClose))});
  EXPECT_EQ(ReadBytes(destination), Concat({ExpectedRecord(0, frames[0], 4, 2, true, 0),
                                            ExpectedRecord(0, frames[1], 4, 2, true, 1)}));
}

TEST_F(AviToFrmTest, FlushAndCloseFailuresLeaveAsFileExceptions) {
  const std::vector<std::vector<uint8_t>> frames = {Picture(4, 2, 1), Picture(4, 2, 2)};
  WriteAvi(source, 4, 2, frames);
  const std::vector<uint8_t> first = ExpectedRecord(0, frames[0], 4, 2, true, 0);
  const std::vector<uint8_t> both = Concat({first, ExpectedRecord(0, frames[1], 4, 2, true, 1)});
  const struct {
    FileOperation operation;
    int call;
    bool syncEveryRecord;
    std::vector<uint8_t> left;  // the destination afterwards
  } cases[] = {
      {FileOperation::kFlush, 0, true, {}},
      {FileOperation::kFlush, 1, true, first},
      {FileOperation::kClose, 0, true, both},
      // The one flush, after the last record.
      {FileOperation::kFlush, 0, false, both},
      {FileOperation::kClose, 0, false, both},
  };
  // When each record is flushed, a record whose flush fails is taken out again: failing call 0
  // leaves nothing, failing call 1 the first record. With a single flush at the end, or a failed
  // close, both records stay.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "call " << c.call << ", sync every record "
                                    << c.syncEveryRecord);
    InjectFileFault(c.operation, c.call, EIO);
    job.syncEveryRecord = c.syncEveryRecord;
    const RunResult result = ConvertAviToFrm(job, status);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].what, RunMessage::kFileReport);
    // EIO arrives as the file exception's hardIO cause. Such a failure is read from the result's
    // list, and Messages() stays empty, as the check after the loop shows.
    EXPECT_EQ(result.failures[0].fileCause, CFileException::hardIO);
    EXPECT_EQ(result.failures[0].file, destination);
    ClearFileFaults();
    EXPECT_EQ(ReadBytes(destination), c.left);
  }
  EXPECT_EQ(status.Messages(), kNoMessages);
  EXPECT_EQ(status.Last(kStatusFramesDone), "1");
}

TEST_F(AviToFrmTest, EightAndThirtyTwoBitFramesConvertAs24Bit) {
  // Index 7 of a missing colour table is grey 7, as is BGRX 7, 7, 7, 7.
  const struct {
    uint16_t bitCount;
    uint8_t grey;
  } cases[] = {{8, 7}, {32, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitCount);
    // For 4 x 2 pixels the byte count of a frame equals the bit count: rows of 4 bytes make 8 at 8
    // bits, rows of 16 make 32 at 32 bits.
    WriteAvi(source, 4, 2, {std::vector<uint8_t>(c.bitCount, 7)}, 0, c.bitCount);
    ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
    EXPECT_EQ(status.Messages(), kNoMessages);
    const std::vector<uint8_t> picture(Bitmap24Stride(4) * 2, c.grey);
    EXPECT_EQ(ReadBytes(destination),
              ExpectedRecord(0, picture, 4, 2, job.flipVertical != 0, 0));
  }
}

TEST_F(AviToFrmTest, AnExistingDestinationStaysUntilTheFirstRecordIsReady) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteAvi(source, 4, 2, {Picture(4, 2, 1)});
  WriteBytes(destination, old);
  // The failure strikes before a first record exists, so the old file must not have been emptied
  // yet.
  InjectAviFault(AviOperation::kGetFrame, 0);
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kGetFrame))});
  EXPECT_EQ(ReadBytes(destination), old);

  // Nothing was written into a file the run created: it is gone.
  fs::remove(destination);
  InjectAviFault(AviOperation::kGetFrame, 0);
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  EXPECT_FALSE(fs::exists(destination));

  // A stream without frames completes: the destination is then empty.
  WriteAvi(source, 4, 2, {});
  EXPECT_TRUE(ConvertAviToFrm(job, status).Finished());
  EXPECT_TRUE(fs::exists(destination));
  EXPECT_EQ(fs::file_size(destination), 0u);

  WriteBytes(destination, old);
  WriteAvi(source, 4, 2, {Picture(4, 2, 1)});
  // No fault is cleared before this run: one that has struck is used up. The source has a frame
  // again, so the old contents now give way.
  EXPECT_TRUE(ConvertAviToFrm(job, status).Finished());
  EXPECT_EQ(ReadBytes(destination), ExpectedRecord(0, Picture(4, 2, 1), 4, 2, true, 0));
}

TEST_F(AviToFrmTest, TopDownFramesAreEncodedTheRightWayUp) {
  const std::vector<uint8_t> bottomUp = Picture(5, 3, 40);
  std::vector<uint8_t> topDown(bottomUp.size());
  const std::size_t stride = Bitmap24Stride(5);
  for (std::size_t row = 0; row < 3; ++row) {
    // Source row 2 goes to the top, so the two buffers hold the same picture in opposite row
    // order. Rows are 16 bytes, 15 of pixels and 1 of padding.
    std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((2 - row) * stride), stride,
                topDown.begin() + static_cast<std::ptrdiff_t>(row * stride));
  }
  // A negative height marks a bitmap whose first row is the top one. The records still carry the
  // height as 3 and are the same as from the bottom-up picture.
  WriteAvi(source, 5, -3, {topDown});
  for (const int32_t flip : {0, 1}) {
    job.flipVertical = flip;
    ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
    EXPECT_EQ(ReadBytes(destination), ExpectedRecord(0, bottomUp, 5, 3, flip, 0)) << flip;
  }
}

TEST_F(AviToFrmTest, DestinationThatIsTheSourceIsRefused) {
  WriteAvi(source, 4, 2, {Picture(4, 2, 1)});
  const std::vector<uint8_t> original = ReadBytes(source);
  // The link has another name than the source but leads to the same file, so comparing paths as
  // text would not find it. Writing through it would overwrite the frames still to be read.
  fs::create_symlink(source, dir.Path("link.frm"));
  job.destination = dir.Path("link.frm");
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kBadDestination))});
  EXPECT_EQ(ReadBytes(source), original);
}

// A disk that fills up: the size limit of a child process. The destination
// keeps its whole records and nothing else is touched.
TEST_F(AviToFrmTest, FullDiskGivesAClearMessageAndWholeRecords) {
  // The fast style forks at EXPECT_EXIT and goes on from there, so the child works on the files
  // prepared above. The threadsafe style would start the test again from its beginning in a new
  // process.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::vector<std::vector<uint8_t>> frames = {Picture(4, 2, 1), Picture(4, 2, 2)};
  WriteAvi(source, 4, 2, frames);
  const std::vector<uint8_t> original = ReadBytes(source);
  const std::vector<uint8_t> firstRecord = ExpectedRecord(0, frames[0], 4, 2, true, 0);
  // The second record breaks 20 bytes into its 40-byte header or 12 bytes into its data, and each
  // has its own message.
  const std::pair<rlim_t, std::string_view> cases[] = {
      {firstRecord.size() + 20, Shown(RunMessage::kFrmHeaderWrite)},
      {firstRecord.size() + 40 + 12, Shown(RunMessage::kFrmDataWrite)},
  };
  for (const auto& [limit, message] : cases) {
    EXPECT_EXIT(torvex_test::ConvertWithFileSizeLimit(
                    limit,
                    [&] {
                      const bool finished = ConvertAviToFrm(job, status).Finished();
                      return std::make_pair(finished, status.Messages());
                    }),
                testing::ExitedWithCode(1), "message: " + std::string(message));
    // The child's memory is gone, but its file remains: the part of the second record that was
    // written has been cut off again.
    EXPECT_EQ(ReadBytes(destination), firstRecord);
  }
  EXPECT_EQ(ReadBytes(source), original);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take.avi", "take.frm"}));
}

// Pictures big enough to be encoded in several bands, of odd sizes, more
// frames than records are held: every list position gives the records of
// the whole-picture encoding, with the type name and the counter per frame.
TEST_F(AviToFrmTest, EveryTypeInBandsGivesTheWholePictureEncoding) {
  // An odd width leaves the last pixel without a partner for shared colour, and it makes the
  // bitmap rows end in padding: 3093 bytes of pixels in 3096.
  constexpr int32_t kWidth = 1031;
  constexpr int32_t kHeight = 521;
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t i = 0; i < 4; ++i) frames.push_back(Picture(kWidth, kHeight, 50 * i + 3));
  WriteAvi(source, kWidth, kHeight, frames, 2);
  for (int32_t selection = 0; selection <= 6; ++selection) {
    for (const int32_t flip : {0, 1}) {
      SCOPED_TRACE(testing::Message() << selection << " flip " << flip);
      job.pictureType = PictureTypeForSelection(selection);
      job.flipVertical = flip;
      status.items.clear();
      ASSERT_TRUE(ConvertAviToFrm(job, status).Finished());
      std::vector<std::vector<uint8_t>> records;
      for (int32_t i = 0; i < 4; ++i) {
        // The stream starts at position 2, so frame i is numbered i + 2.
        records.push_back(ExpectedRecord(selection, frames[i], kWidth, kHeight, flip, i + 2));
      }
      EXPECT_EQ(ReadBytes(destination), Concat(records));
      const std::string name(SizeFrmRecord(*PictureTypeForSelection(selection), 1, 1)->typeName);
      // The six items sent before the first frame are skipped; the rest must come in frame order,
      // whichever frame was encoded first.
      const std::vector<std::pair<int, std::string>> perFrame(status.items.begin() + 6,
                                                              status.items.end());
      EXPECT_EQ(perFrame, (std::vector<std::pair<int, std::string>>{{kStatusTypeName, name},
                                                                    {kStatusFramesDone, "2"},
                                                                    {kStatusTypeName, name},
                                                                    {kStatusFramesDone, "3"},
                                                                    {kStatusTypeName, name},
                                                                    {kStatusFramesDone, "4"},
                                                                    {kStatusTypeName, name},
                                                                    {kStatusFramesDone, "5"}}));
    }
  }
  EXPECT_EQ(status.Messages(), kNoMessages);
}

// Failures while the next frame is already fetched and encoded: the first
// failure in frame order is reported, with the counter where it happened,
// and the file keeps the whole records before it.
TEST_F(AviToFrmTest, FailuresAmidThePipelineKeepTheRecordsBefore) {
  constexpr int32_t kWidth = 641;
  constexpr int32_t kHeight = 481;
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t i = 0; i < 6; ++i) frames.push_back(Picture(kWidth, kHeight, 30 * i));
  WriteAvi(source, kWidth, kHeight, frames);
  std::vector<std::vector<uint8_t>> records;
  for (int32_t i = 0; i < 6; ++i) {
    records.push_back(ExpectedRecord(0, frames[i], kWidth, kHeight, true, i));
  }
  const auto recordsBefore = [&](std::size_t count) {
    return Concat(std::vector<std::vector<uint8_t>>(records.begin(), records.begin() + count));
  };

  InjectAviFault(AviOperation::kGetFrame, 3);
  EXPECT_FALSE(ConvertAviToFrm(job, status).Finished());
  ClearAviFaults();
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kGetFrame))});
  // The counter shows the last frame written, 2, not the one whose fetch failed.
  EXPECT_EQ(status.Last(kStatusFramesDone), "2");
  EXPECT_EQ(ReadBytes(destination), recordsBefore(3));

  status.failures.clear();
  // The job as made flushes after every record, so call 2 belongs to the third. The counter has
  // reached 2 by then, but that record is taken out again and two remain.
  InjectFileFault(FileOperation::kFlush, 2, EIO);
  const RunResult flushFailed = ConvertAviToFrm(job, status);
  ASSERT_EQ(flushFailed.failures.size(), 1u);
  EXPECT_EQ(flushFailed.failures[0].what, RunMessage::kFileReport);
  ClearFileFaults();
  EXPECT_EQ(status.Messages(), kNoMessages);
  EXPECT_EQ(status.Last(kStatusFramesDone), "2");
  EXPECT_EQ(ReadBytes(destination), recordsBefore(2));
}

// A disk that fills up inside the fourth record of big frames, in its header
// or in its data.
TEST_F(AviToFrmTest, FullDiskAmidThePipelineReportsWhereTheRecordBroke) {
  GTEST_FLAG_SET(death_test_style, "fast");
  constexpr int32_t kWidth = 641;
  constexpr int32_t kHeight = 481;
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t i = 0; i < 6; ++i) frames.push_back(Picture(kWidth, kHeight, 30 * i));
  WriteAvi(source, kWidth, kHeight, frames);
  std::vector<uint8_t> firstThree;
  for (int32_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t> record = ExpectedRecord(0, frames[i], kWidth, kHeight, true, i);
    firstThree.insert(firstThree.end(), record.begin(), record.end());
  }
  const std::pair<rlim_t, std::string_view> cases[] = {
      {firstThree.size() + 39, Shown(RunMessage::kFrmHeaderWrite)},
      {firstThree.size() + 40 + 100000, Shown(RunMessage::kFrmDataWrite)},
  };
  // Each child starts from a copy of the parent's status, which stays empty here because the
  // parent itself runs no conversion. So neither case sees the other's messages.
  for (const auto& [limit, message] : cases) {
    EXPECT_EXIT(torvex_test::ConvertWithFileSizeLimit(
                    limit,
                    [&] {
                      const bool finished = ConvertAviToFrm(job, status).Finished();
                      return std::make_pair(finished, status.Messages());
                    }),
                testing::ExitedWithCode(1), "message: " + std::string(message));
    EXPECT_EQ(ReadBytes(destination), firstThree);
  }
}
