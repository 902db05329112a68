/*
 * Runs the FRM to AVI conversion on FRM files written into a temporary directory and checks what
 * it leaves behind: AVI frames, file names, status calls and reported failures. A typical test
 * builds records, hands them to the fixture's Convert, which writes the source and runs the job,
 * then reads the AVI files back and compares each frame with Decoded, a direct call of the picture
 * decoding. The fixture's status gathers over several runs, so tests that convert repeatedly clear
 * it in between or expect the sum. Failures come from injected faults, from limits set in a child
 * process, or from sources and destinations that cannot be used.
 */
#include "convert/frm_to_avi.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "convert/run_texts.h"
#include "frame/bitmap24.h"
#include "frame/frm_picture_decode.h"
#include "platform/avi/avi_fault_injection.h"
#include "platform/file/file.h"
#include "platform/file/file_fault_injection.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/file_size_limit.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

// The values count up from `first` and wrap from 255 to 0, as the counter is a uint8_t. Different
// start values therefore make records that can be told apart in the AVI frames.
std::vector<uint8_t> Samples(std::size_t count, uint8_t first) {
  std::vector<uint8_t> samples(count);
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

// The bytes the file system holds for the file at `path`.
uint64_t Allocated(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  // st_blocks counts units of 512 bytes whatever the block size of the file system is. The result
  // can be above the file's length when room is reserved past its end.
  return static_cast<uint64_t>(status.st_blocks) * 512;
}

// What the decoding makes of a record in a W x H bitmap that starts black
// (or holds `previous`).
std::vector<uint8_t> Decoded(int32_t type, const FrmRecord& record, int32_t width, int32_t height,
                             bool flip, std::vector<uint8_t> previous = {}) {
  const std::size_t stride = Bitmap24Stride(width);
  // `previous` is the caller's copy and becomes the result: the decoding writes into it in place,
  // and whatever it leaves unwritten keeps the old bytes. An empty vector stands for a black
  // bitmap of stride x height zero bytes.
  if (previous.empty()) previous.assign(stride * height, 0);
  DecodeFrmPicture(type, record.header.width, record.header.height, record.data,
                   Bitmap24View{previous.data(), width, height, stride}, flip);
  return previous;
}

// The fixtures' records are RAW-8; the job decodes them so.
FrmToAviJob RawJob(const std::string& source, const std::string& destination) {
  FrmToAviJob job = FrmJob(source, destination);
  job.pictureType = PictureType::kRaw8;
  return job;
}

// Gives each test its own directory and a job from take.frm to take.avi. Tests that need a source
// Convert cannot make, such as one with a cut record or a link, write it themselves and call
// ConvertFrmToAvi directly.
class FrmToAviTest : public testing::Test {
 protected:
  // Faults are set by free functions and not held by the fixture, so they are cleared here too. A
  // test that an ASSERT ends early would otherwise leave its fault to the next one.
  void TearDown() override {
    ClearAviFaults();
    ClearFileFaults();
  }

  // Converts the records into files of at most `fileByteLimit` bytes;
  // whether the run finished without a failure.
  bool Convert(const std::vector<FrmRecord>& records, uint64_t fileByteLimit = kAviFileByteLimit) {
    WriteBytes(source, FrmBytes(records));
    // Overwrites the limit on every call, so a value a test put into job.fileByteLimit does not
    // survive Convert. `status` on the other hand is not reset here and goes on collecting.
    job.fileByteLimit = fileByteLimit;
    result = ConvertFrmToAvi(job, status);
    return result.Finished();
  }

  // Must stay the first member: the initializers below run in order of declaration and take their
  // paths from it. It is also destroyed last.
  TempDir dir;
  std::string source = dir.Path("take.frm");
  std::string destination = dir.Path("take.avi");
  FrmToAviJob job = RawJob(source, destination);
  RecordingStatus status;
  RunResult result;
};

const std::vector<std::string> kNoMessages;

}  // namespace

TEST_F(FrmToAviTest, ConvertsEveryRecordWithTheStatusInOrder) {
  const std::vector<FrmRecord> records = {Raw8Record(4, 2, Samples(8, 10)),
                                          Raw8Record(4, 2, Samples(8, 50))};
  for (const int32_t flip : {0, 1}) {
    SCOPED_TRACE(flip);
    // The stride is 4 x 3 = 12 bytes, so with the flip the first FRM row is found at byte 12, the
    // second bitmap row, and without it at byte 0.
    job.flipVertical = flip;
    status.items.clear();
    ASSERT_TRUE(Convert(records));
    EXPECT_EQ(status.Messages(), kNoMessages);
    // The order matters as much as the texts. The analysis phase shows both numbers as 0, the
    // conversion phase then sets the total of 2, and the counter is shown before each record, so
    // it ends at 1 and not at 2.
    const std::vector<std::pair<int, std::string>> expected = {
        {kStatusPhase, "FRMファイル解析中"},
        {kStatusTypeLabel, "ピクチャタイプ："},
        {kStatusFramesDone, "0"},
        {kStatusTotal, "0"},
        {kStatusPhase, "FRM->AVI変換中"},
        {kStatusSeparator, "/"},
        {kStatusTotal, "2"},
        {kStatusTypeName, "RAW-8"},
        {kStatusFramesDone, "0"},
        {kStatusFramesDone, "1"}};
    EXPECT_EQ(status.items, expected);
    const std::optional<AviContent> avi = ReadAvi(destination);
    ASSERT_TRUE(avi);
    EXPECT_EQ(avi->width, 4);
    EXPECT_EQ(avi->height, 2);
    EXPECT_EQ(avi->rate, 30000u);
    EXPECT_EQ(avi->scale, 1000u);
    ASSERT_EQ(avi->frames.size(), 2u);
    // Without the flip the first FRM row is the first (bottom) bitmap row.
    const uint8_t firstRowSample = flip ? avi->frames[0][12] : avi->frames[0][0];
    EXPECT_EQ(firstRowSample, 10);
    EXPECT_EQ(avi->frames[0], Decoded(2, records[0], 4, 2, flip));
    EXPECT_EQ(avi->frames[1], Decoded(2, records[1], 4, 2, flip));
  }
  // Both passes wrote the same single output, which takes the destination's name unchanged.
  // Numbers appear in the names only when the run needs several files.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take.avi", "take.frm"}));
}

TEST_F(FrmToAviTest, BitmapRowsArePaddedToFourBytes) {
  // Width 640 gives 1920 bytes a row, already a multiple of four, and 1920 x 480 = 921600. Width 5
  // gives 15 bytes, padded to 16; width 4 gives 12 and needs no padding.
  const std::pair<int32_t, std::size_t> cases[] = {{640, 921600}, {5, 16 * 480}, {4, 12 * 480}};
  for (const auto& [width, imageSize] : cases) {
    SCOPED_TRACE(width);
    status.items.clear();
    const FrmRecord record = Raw8Record(width, 480, Samples(std::size_t(width) * 480, 1));
    ASSERT_TRUE(Convert({record}));
    const std::optional<AviContent> avi = ReadAvi(destination);
    ASSERT_TRUE(avi);
    ASSERT_EQ(avi->frames.size(), 1u);
    // The padding bytes are zero.
    EXPECT_EQ(avi->frames[0], Decoded(2, record, width, 480, true));
    EXPECT_EQ(avi->frames[0].size(), imageSize);
    EXPECT_EQ(status.Last(kStatusFramesDone), "0");
    EXPECT_EQ(status.Last(kStatusTotal), "1");
  }
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take.avi", "take.frm"}));
}

// The stream header, its name and the bitmap format as the file holds them.
TEST_F(FrmToAviTest, StreamDescriptionAndFormat) {
  job.frameRate.rate = 29970;
  ASSERT_TRUE(Convert({Raw8Record(5, 3, Samples(15, 0)), Raw8Record(5, 3, Samples(15, 9))}));
  const std::vector<uint8_t> bytes = ReadBytes(destination);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Returns the data behind the first occurrence of the id, past the four bytes of the id and the
  // four of the chunk size. The view points into `bytes`, which has to outlive it.
  const auto chunk = [&](std::string_view id) {
    const std::size_t at = text.find(id);
    EXPECT_NE(at, std::string_view::npos) << id;
    return text.substr(at + 8);
  };
  const auto le32 = [](std::string_view data, std::size_t at) {
    uint32_t value = 0;
    // Copied rather than read through a cast pointer, as the offset need not be aligned for a
    // uint32_t. The bytes are taken in the host's order, so this expects a little-endian machine.
    std::memcpy(&value, data.data() + at, 4);
    return value;
  };
  const std::string_view strh = chunk("strh");
  EXPECT_EQ(strh.substr(0, 8), "vidsDIB ");
  EXPECT_EQ(le32(strh, 8), 0u);                // dwFlags
  EXPECT_EQ(le32(strh, 12), 0u);               // wPriority, wLanguage
  EXPECT_EQ(le32(strh, 16), 0u);               // dwInitialFrames
  EXPECT_EQ(le32(strh, 20), 1000u);            // dwScale
  EXPECT_EQ(le32(strh, 24), 29970u);           // dwRate
  EXPECT_EQ(le32(strh, 28), 0u);               // dwStart
  EXPECT_EQ(le32(strh, 32), 2u);               // dwLength
  EXPECT_EQ(le32(strh, 40), 0xFFFFFFFFu);      // dwQuality
  EXPECT_EQ(le32(strh, 44), 0u);               // dwSampleSize
  EXPECT_EQ(le32(strh, 48), 0u);               // rcFrame left, top
  // Two 16-bit fields read as one 32-bit value: the low half is the width 5, the high half the
  // height 3. Planes and bit count below are checked the same way.
  EXPECT_EQ(le32(strh, 52), 5u | (3u << 16));  // rcFrame right, bottom
  // Nine bytes, so that the zero behind the eight characters is compared as well.
  EXPECT_EQ(chunk("strn").substr(0, 9), std::string_view("Video #1", 9));
  const std::string_view strf = chunk("strf");
  EXPECT_EQ(le32(strf, 0), 40u);                // biSize
  EXPECT_EQ(le32(strf, 4), 5u);                 // biWidth
  EXPECT_EQ(le32(strf, 8), 3u);                 // biHeight
  EXPECT_EQ(le32(strf, 12), 1u | (24u << 16));  // biPlanes, biBitCount
  EXPECT_EQ(le32(strf, 16), 0u);                // biCompression
  // Three rows of 16 bytes: 5 x 3 = 15 is padded to 16, and the image size has to include that
  // padding.
  EXPECT_EQ(le32(strf, 20), 48u);               // biSizeImage
  for (std::size_t at = 24; at < 40; at += 4) EXPECT_EQ(le32(strf, at), 0u) << at;
}

TEST_F(FrmToAviTest, SelectionChoosesTheDecodingAndTheLastRecordNamesTheType) {
  FrmRecord rgb = Raw8Record(4, 2, Samples(16, 3));
  rgb.header.pictureType = 1;
  FrmRecord uyvy16 = Raw8Record(4, 2, Samples(16, 90));
  uyvy16.header.pictureType = 8;
  // Without a selection each record is decoded by the type in its own header, so one file can hold
  // frames of different types.
  job.pictureType = std::nullopt;
  ASSERT_TRUE(Convert({rgb, uyvy16}));
  std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  ASSERT_EQ(avi->frames.size(), 2u);
  EXPECT_EQ(avi->frames[0], Decoded(1, rgb, 4, 2, true));
  // The record has type 8 but is compared with the decoding of type 0: the two must make the same
  // picture of these bytes.
  EXPECT_EQ(avi->frames[1], Decoded(0, uyvy16, 4, 2, true));
  EXPECT_EQ(status.Last(kStatusTypeName), "UYVY-16");

  // A selection overrides the header types for the decoding of both records. The type name still
  // comes from the last record's header, so it stays UYVY-16 while the frames are decoded as type
  // 3.
  job.pictureType = PictureType::kYuy2_8;
  ASSERT_TRUE(Convert({rgb, uyvy16}));
  avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->frames[0], Decoded(3, rgb, 4, 2, true));
  EXPECT_EQ(avi->frames[1], Decoded(3, uyvy16, 4, 2, true));
  EXPECT_EQ(status.Last(kStatusTypeName), "UYVY-16");
  EXPECT_EQ(status.Messages(), kNoMessages);
}

TEST_F(FrmToAviTest, MissingSourceChangesNothing) {
  ASSERT_FALSE(ConvertFrmToAvi(job, status).Finished());
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kFrmOpen))});
  // No status item at all: the source is opened before the first phase is shown.
  EXPECT_TRUE(status.items.empty());
  EXPECT_TRUE(dir.Files().empty());
}

// A device never ends and a pipe cannot be read twice: neither is an FRM file.
// A FIFO is read as its records arrive (see frm_stream_to_avi_test).
// A FIFO too, unless the job reads records as they arrive (the command
// line's); the dialog's does not.
TEST_F(FrmToAviTest, SourcesThatAreNoRegularFileDoNotOpen) {
  fs::create_symlink("/dev/zero", dir.Path("zero.frm"));
  fs::create_symlink("/dev/null", dir.Path("null.frm"));
  // Nothing ever opens the writing end. An ordinary blocking open for reading would wait here
  // without end, so the test also shows that the FIFO is refused without waiting for a writer.
  ASSERT_EQ(::mkfifo(dir.Path("fifo.frm").c_str(), 0600), 0);
  for (const char* name : {"zero.frm", "null.frm", "fifo.frm"}) {
    status.failures.clear();
    job.source = dir.Path(name);
    EXPECT_FALSE(ConvertFrmToAvi(job, status).Finished()) << name;
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kFrmOpen))});
  }
  EXPECT_TRUE(status.items.empty());
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"fifo.frm", "null.frm", "zero.frm"}));
}

TEST_F(FrmToAviTest, HeadersThatGiveNoPictureStopBeforeAnyOutput) {
  // The zero width and the huge size come without any data, so the refusal has to rest on the
  // header alone. The negative height has data and is refused all the same.
  FrmRecord zeroWidth = Raw8Record(0, 2, {});
  FrmRecord negativeHeight = Raw8Record(4, -1, Samples(4, 0));
  FrmRecord huge = Raw8Record(32768, 16384, {});  // 3 x W x H = 0x60000000
  const std::vector<uint8_t> headerPiece(10, 1);
  const std::vector<std::vector<uint8_t>> files = {
      {}, headerPiece, FrmBytes({zeroWidth}), FrmBytes({negativeHeight}), FrmBytes({huge})};
  for (const std::vector<uint8_t>& bytes : files) {
    status.failures.clear();
    WriteBytes(source, bytes);
    EXPECT_FALSE(ConvertFrmToAvi(job, status).Finished());
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kFrmFormat))});
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
  }
}

TEST_F(FrmToAviTest, ZeroOrNegativeFrameRateStopsBeforeAnyOutput) {
  // The rate is held unsigned but judged as a signed number: 4294937296 is 2^32 - 30000, that is
  // -30000, and 0x80000000 is the lowest 32-bit value.
  for (const uint32_t rate : {0u, 4294937296u, 0x80000000u}) {
    status.failures.clear();
    job.frameRate.rate = rate;
    EXPECT_FALSE(Convert({Raw8Record(4, 2, Samples(8, 0))}));
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kFrameRate))});
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
  }
  // The same job with a valid rate converts, so the refusals above were due to the rate alone.
  job.frameRate.rate = 29970;
  ASSERT_TRUE(Convert({Raw8Record(4, 2, Samples(8, 0))}));
  EXPECT_EQ(ReadAvi(destination)->rate, 29970u);
}

TEST_F(FrmToAviTest, AviServiceFailuresReleaseEverythingAndReport) {
  const std::pair<AviOperation, std::string_view> cases[] = {
      {AviOperation::kFileOpen, Shown(RunMessage::kAviOpen)},
      {AviOperation::kCreateStream, Shown(RunMessage::kAviStreamCreate)},
      {AviOperation::kSetFormat, Shown(RunMessage::kAviStreamFormat)},
  };
  for (const auto& [operation, message] : cases) {
    status.failures.clear();
    // The second argument is the number of calls that still succeed: 0 fails the first one, 1 the
    // second.
    InjectAviFault(operation, 0);
    EXPECT_FALSE(Convert({Raw8Record(4, 2, Samples(8, 0))}));
    ClearAviFaults();
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(message)});
    // The FRM file was closed: it opens exclusively again.
    CFile again;
    EXPECT_TRUE(again.Open(source, CFile::modeRead | CFile::shareExclusive));
  }
}

TEST_F(FrmToAviTest, FailedOpenOfASecondFileKeepsTheFirst) {
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 3; ++i) records.push_back(Raw8Record(8, 6, Samples(48, 10 * i)));
  InjectAviFault(AviOperation::kFileOpen, 1);
  // Room for two frames a file. An 8 x 6 picture takes 6 rows of 24 bytes = 144, and 24 bytes more
  // go with each frame, which gives 168. The third record therefore needs a second file, whose
  // open is the one that fails.
  EXPECT_FALSE(Convert(records, 65536 + 2 * 168));
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kAviOpen))});
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take-0.avi", "take.frm"}));
  EXPECT_EQ(ReadAvi(dir.Path("take-0.avi"))->frames.size(), 2u);
}

TEST_F(FrmToAviTest, FailedWriteEndsThatFileAndTheRunGoesOn) {
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 4; ++i) records.push_back(Raw8Record(8, 6, Samples(48, 10 * i)));
  // Fails the write of the second record, in the middle of the first file. The run still reports a
  // failure at its end although it went on to the second file.
  InjectAviFault(AviOperation::kStreamWrite, 1);
  EXPECT_FALSE(Convert(records, 65536 + 2 * 168));
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kAviStreamWrite))});
  const std::optional<AviContent> first = ReadAvi(dir.Path("take-0.avi"));
  const std::optional<AviContent> second = ReadAvi(dir.Path("take-1.avi"));
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->frames.size(), 1u);
  EXPECT_EQ(first->frames[0], Decoded(2, records[0], 8, 6, true));
  // The failed record is lost; the next file goes on behind it.
  ASSERT_EQ(second->frames.size(), 2u);
  EXPECT_EQ(second->frames[0], Decoded(2, records[2], 8, 6, true));
  EXPECT_EQ(second->frames[1], Decoded(2, records[3], 8, 6, true));
}

// Each AVI file has the room of its frames while it is written, and a file
// that ends early keeps none past its end.
TEST_F(FrmToAviTest, AviFilesHoldTheRoomOfTheirFramesAndNoneLeftPastTheirEnd) {
  class RoomWatch : public RecordingStatus {
   public:
    explicit RoomWatch(std::string path) : path_(std::move(path)) {}
    uint64_t duringRun = 0;

   protected:
    void SetItemText(int id, const std::string& text) override {
      RecordingStatus::SetItemText(id, text);
      // The counter shows 1 when the first frame is written and the file is still open. That is
      // the moment to see the room reserved for the frames to come; after the run the file has
      // been cut to its length.
      if (id == kStatusFramesDone && text == "1") duringRun = Allocated(path_);
    }

   private:
    std::string path_;
  };
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 8; ++i) records.push_back(Raw8Record(256, 128, Samples(256 * 128, i)));
  WriteBytes(source, FrmBytes(records));
  // Eight chunks of an 8-byte header and 3 x 256 x 128 = 98304 bytes of picture: 8 x 98312 =
  // 786496 bytes.
  constexpr uint64_t kFramesRoom = 8 * (8 + 3 * 256 * 128);
  InjectAviFault(AviOperation::kStreamWrite, 3);
  RoomWatch watch(destination);
  EXPECT_FALSE(ConvertFrmToAvi(job, watch).Finished());
  // Less than the frames' room at that moment means that nothing was reserved, so there would be
  // nothing to give back and the check below would prove nothing.
  if (watch.duringRun < kFramesRoom) GTEST_SKIP() << "the file system reserves no room";
  const std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->frames.size(), 3u);
  // The slack of 64 KiB allows for block rounding and the file system's own blocks. Room left over
  // for the five unwritten frames would be 5 x 98312 = 491560 bytes, far above it.
  EXPECT_LT(Allocated(destination), fs::file_size(destination) + (64 << 10));
}

// A disk that fills up: the size limit of a child process. The frame that
// does not fit fails the run with its message, and the AVI file keeps the
// whole frames before it.
TEST_F(FrmToAviTest, FullDiskFailsTheRunAndKeepsTheWholeFrames) {
  // The fast style forks the child at the EXPECT_EXIT, so it writes into this test's directory and
  // the AVI file can be read afterwards. A child started anew would build a fixture of its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 4; ++i) records.push_back(Raw8Record(64, 48, Samples(64 * 48, i)));
  WriteBytes(source, FrmBytes(records));
  // The headers and two chunks of 8 + 9216 bytes fit, a third does not.
  const rlim_t limit = 3 * 9216;
  // Two chunks take 2 x 9224 = 18448 of the 27648 bytes and leave 9200 for the headers. Three take
  // 27672 and are over the limit even without headers, so the failing frame does not depend on the
  // header size.
  EXPECT_EXIT(torvex_test::ConvertWithFileSizeLimit(
                  limit,
                    [&] {
                      // The child's `status` is lost to the parent, so the outcome is handed on
                      // and checked by the exit code and the printed message.
                      const bool finished = ConvertFrmToAvi(job, status).Finished();
                      return std::make_pair(finished, status.Messages());
                    }),
              testing::ExitedWithCode(1), "message: " + std::string(Shown(RunMessage::kAviStreamWrite)));
  const std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  ASSERT_EQ(avi->frames.size(), 2u);
  EXPECT_EQ(avi->frames[0], Decoded(2, records[0], 64, 48, true));
  EXPECT_EQ(avi->frames[1], Decoded(2, records[1], 64, 48, true));
}

TEST_F(FrmToAviTest, SplitsIntoNumberedFilesBelowTheLimit) {
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 5; ++i) records.push_back(Raw8Record(8, 6, Samples(48, 20 * i)));
  const uint64_t limit = 65536 + 2 * 168;
  ASSERT_TRUE(Convert(records, limit));
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"take-0.avi", "take-1.avi", "take-2.avi", "take.frm"}));
  // Runs on across the files, so that a record lost, doubled or out of order where one file ends
  // and the next begins shows up. Five records in files of two give 2, 2 and 1 frames.
  std::size_t next = 0;
  for (const char* name : {"take-0.avi", "take-1.avi", "take-2.avi"}) {
    EXPECT_LT(fs::file_size(dir.Path(name)), limit);
    const std::optional<AviContent> avi = ReadAvi(dir.Path(name));
    ASSERT_TRUE(avi) << name;
    for (const std::vector<uint8_t>& frame : avi->frames) {
      EXPECT_EQ(frame, Decoded(2, records[next++], 8, 6, true)) << name;
    }
  }
  EXPECT_EQ(next, 5u);
  EXPECT_EQ(status.Last(kStatusFramesDone), "4");
}

TEST_F(FrmToAviTest, NoNumberedFileIsStartedOnceTheFramesHaveEnded) {
  // Five records in files of two: the empty one or the header piece leaves
  // no frame for the third file.
  const FrmRecord empty = Raw8Record(8, 6, {});
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 4; ++i) records.push_back(Raw8Record(8, 6, Samples(48, 10 * i)));
  // The empty record takes none of the two places in a file: the second file still ends with
  // records[3]. A plan that counted it as a frame would start a third file with nothing to put in
  // it.
  std::vector<uint8_t> emptyInside =
      FrmBytes({records[0], empty, records[1], records[2], records[3]});
  std::vector<uint8_t> pieceBehind = FrmBytes(records);
  pieceBehind.insert(pieceBehind.end(), 7, 1);
  for (const std::vector<uint8_t>& bytes : {emptyInside, pieceBehind}) {
    WriteBytes(source, bytes);
    job.fileByteLimit = 65536 + 2 * 168;
    ASSERT_TRUE(ConvertFrmToAvi(job, status).Finished());
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take-0.avi", "take-1.avi", "take.frm"}));
    const std::optional<AviContent> second = ReadAvi(dir.Path("take-1.avi"));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->frames.size(), 2u);
    EXPECT_EQ(second->frames[1], Decoded(2, records[3], 8, 6, true));
    // Removed so that the list of files in the next pass shows only what that pass wrote.
    fs::remove(dir.Path("take-0.avi"));
    fs::remove(dir.Path("take-1.avi"));
  }
  EXPECT_EQ(status.Messages(), kNoMessages);
}

TEST_F(FrmToAviTest, EmptyRecordsAndTheEndOfTheData) {
  const FrmRecord a = Raw8Record(4, 2, Samples(8, 10));
  const FrmRecord empty = Raw8Record(4, 2, {});
  FrmRecord cut = Raw8Record(4, 2, Samples(8, 100));
  std::vector<uint8_t> bytes = FrmBytes({a, empty, a, cut});
  bytes.resize(bytes.size() - 5);  // the last picture loses its last 5 bytes
  WriteBytes(source, bytes);
  ASSERT_TRUE(ConvertFrmToAvi(job, status).Finished());
  std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  // The empty record gives no frame and ends nothing.
  ASSERT_EQ(avi->frames.size(), 3u);
  // The total counts records and not frames: the empty one is among the four, though the file
  // holds three frames.
  EXPECT_EQ(status.Last(kStatusTotal), "4");
  FrmRecord shortened = cut;
  // Three of the eight bytes are left, while the header is unchanged. The expected picture starts
  // from black, so pixels those bytes do not reach must not show the frame before.
  shortened.data.resize(3);
  EXPECT_EQ(avi->frames[2], Decoded(2, shortened, 4, 2, true));

  // A trailing piece of a header counts, gives no frame, and supplies no size.
  bytes = FrmBytes({a, Raw8Record(4, 2, Samples(8, 60))});
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x7F, 9, 9, 9});
  WriteBytes(source, bytes);
  status.items.clear();
  ASSERT_TRUE(ConvertFrmToAvi(job, status).Finished());
  avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->width, 4);
  EXPECT_EQ(avi->frames.size(), 2u);
  EXPECT_EQ(status.Last(kStatusTotal), "3");
  EXPECT_EQ(status.Messages(), kNoMessages);
}

TEST_F(FrmToAviTest, EachRunOfOneSizeGetsFilesOfItsOwnAndHugeSizesReadNothingExtra) {
  job.pictureType = std::nullopt;
  FrmRecord wide = Raw8Record(9, 3, Samples(27, 1));
  // Differs from `wide` in height only, which is enough to begin a new file. Its own type is used
  // as the job has no selection.
  FrmRecord wideYuv = Raw8Record(9, 1, Samples(20, 7));
  wideYuv.header.pictureType = 3;
  const FrmRecord small = Raw8Record(2, 1, {200, 201});
  // Its data claims nearly 4 GB.
  FrmRecord last = Raw8Record(4, 2, Samples(8, 30));
  // Only eight bytes follow this header. The run has to go by what the file holds and not allocate
  // or wait for the claimed size; the frame below is the decoding of those eight bytes.
  last.header.dataSize = 0xFFFFFF00;
  ASSERT_TRUE(Convert({wide, wide, wideYuv, small, small, last}));
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take-0.avi", "take-1.avi", "take-2.avi",
                                                   "take-3.avi", "take.frm"}));
  const struct {
    const char* name;
    int32_t type;
    const FrmRecord& record;
    std::size_t frames;
  } parts[] = {{"take-0.avi", 2, wide, 2},
               {"take-1.avi", 3, wideYuv, 1},
               {"take-2.avi", 2, small, 2},
               {"take-3.avi", 2, last, 1}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    const std::optional<AviContent> avi = ReadAvi(dir.Path(part.name));
    ASSERT_TRUE(avi);
    const int32_t width = part.record.header.width;
    const int32_t height = part.record.header.height;
    EXPECT_EQ(avi->width, width);
    EXPECT_EQ(avi->height, height);
    ASSERT_EQ(avi->frames.size(), part.frames);
    for (const std::vector<uint8_t>& frame : avi->frames) {
      EXPECT_EQ(frame, Decoded(part.type, part.record, width, height, true));
    }
  }
  // The result lists the files in the order of their numbers, each with its own count of frames.
  ASSERT_EQ(result.outputs.size(), 4u);
  EXPECT_EQ(result.outputs[2].path, dir.Path("take-2.avi"));
  EXPECT_EQ(result.outputs[2].frames, 2u);
  EXPECT_EQ(status.Messages(), kNoMessages);
}

TEST_F(FrmToAviTest, SizeRunsAndTheByteLimitShareOneNumbering) {
  // Two frames of 4 x 2 a file.
  const FrmRecord big = Raw8Record(4, 2, Samples(8, 10));
  const FrmRecord small = Raw8Record(2, 1, {5, 6});
  // A 4 x 2 picture has 24 bytes and takes 24 more in the file, so two need 96. The third goes to
  // take-1 because of the limit; the small record goes to take-2 because of its size, though
  // take-1 has room left.
  ASSERT_TRUE(Convert({big, big, big, small}, 65536 + 2 * (24 + 24) + 1));
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"take-0.avi", "take-1.avi", "take-2.avi", "take.frm"}));
  EXPECT_EQ(ReadAvi(dir.Path("take-0.avi"))->frames.size(), 2u);
  EXPECT_EQ(ReadAvi(dir.Path("take-1.avi"))->frames.size(), 1u);
  EXPECT_EQ(ReadAvi(dir.Path("take-2.avi"))->width, 2);
}

TEST_F(FrmToAviTest, SizeChangeToStandardOutputIsRefusedBeforeAnythingIsWritten) {
  // Standard output is one stream and cannot be continued in a second numbered file. The change of
  // size thus has to be found while the headers are analysed, before the first byte goes out.
  job.toStandardOutput = true;
  job.destination = "-";
  EXPECT_FALSE(Convert({Raw8Record(4, 2, Samples(8, 10)), Raw8Record(2, 1, {5, 6})}));
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].cause.find("from 4x2 to 2x1"), std::string::npos);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take.frm"}));
}

TEST_F(FrmToAviTest, TypeWithoutDecodingShowsThePreviousFrameAsItWasShown) {
  job.pictureType = std::nullopt;
  FrmRecord unknown = Raw8Record(4, 2, Samples(8, 0));
  unknown.header.pictureType = 11;
  const FrmRecord picture = Raw8Record(4, 2, Samples(8, 40));
  // The type without decoding comes first, where there is no earlier frame and the picture stays
  // black, and then twice in a row, where the second has to repeat a frame that was itself a
  // repeat.
  ASSERT_TRUE(Convert({unknown, picture, unknown, unknown}));
  const std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  ASSERT_EQ(avi->frames.size(), 4u);
  EXPECT_EQ(avi->frames[0], std::vector<uint8_t>(24, 0));
  EXPECT_EQ(avi->frames[1], Decoded(2, picture, 4, 2, true));
  EXPECT_EQ(avi->frames[2], avi->frames[1]);
  EXPECT_EQ(avi->frames[3], avi->frames[1]);
  // The last record's type has no name: the type name is left as it was.
  EXPECT_FALSE(status.Last(kStatusTypeName));
}

TEST_F(FrmToAviTest, DestinationThatIsTheSourceIsRefused) {
  const std::vector<uint8_t> bytes =
      FrmBytes({Raw8Record(8, 6, Samples(48, 0)), Raw8Record(8, 6, Samples(48, 1)),
                Raw8Record(8, 6, Samples(48, 2))});
  WriteBytes(source, bytes);
  // The path differs from the source's but leads to the same file, so comparing the names would
  // not find it, and opening it for writing would destroy the records being read.
  fs::create_symlink(source, dir.Path("link.avi"));
  job.destination = dir.Path("link.avi");
  EXPECT_FALSE(ConvertFrmToAvi(job, status).Finished());
  // A numbered output that is a hard link to the source.
  fs::create_hard_link(source, dir.Path("split-1.avi"));
  job.destination = dir.Path("split.avi");
  // Three records in files of two make split-0 and split-1, and only the second is the source. The
  // list of files below has no split-0.avi: the check covers the whole set of outputs before the
  // first is created.
  job.fileByteLimit = 65536 + 2 * 168;
  EXPECT_FALSE(ConvertFrmToAvi(job, status).Finished());
  EXPECT_EQ(status.Messages(),
            std::vector<std::string>(2, std::string(Shown(RunMessage::kBadDestination))));
  EXPECT_EQ(ReadBytes(source), bytes);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"link.avi", "split-1.avi", "take.frm"}));
}

TEST_F(FrmToAviTest, OutputsAreApprovedBeforeAnyIsWritten) {
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 3; ++i) records.push_back(Raw8Record(8, 6, Samples(48, i)));
  std::vector<std::string> asked;
  const auto refuseSecond = [&](const std::string& path) {
    asked.push_back(path);
    // Approves take-0 and refuses take-1, as the path is added before the size is tested. A
    // refusal ends the run without a message, and take-0 must not exist either, although it was
    // approved.
    return asked.size() < 2;
  };
  status.approveOutput = refuseSecond;
  EXPECT_FALSE(Convert(records, 65536 + 2 * 168));
  EXPECT_EQ(asked, (std::vector<std::string>{dir.Path("take-0.avi"), dir.Path("take-1.avi")}));
  EXPECT_EQ(status.Messages(), kNoMessages);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
}

TEST_F(FrmToAviTest, FailedReadLeavesAsAFileExceptionAfterTheReleases) {
  // Reading address 0 of the process's own memory fails with EIO.
  fs::create_symlink("/proc/self/mem", dir.Path("mem.frm"));
  job.source = dir.Path("mem.frm");
  // This local result hides the fixture's member, which only Convert fills. The failure of the
  // read is kept in it with its cause, path and errno, and no message goes to the status.
  const RunResult result = ConvertFrmToAvi(job, status);
  ASSERT_EQ(result.failures.size(), 1u);
  const RunFailure& failure = result.failures[0];
  EXPECT_EQ(failure.what, RunMessage::kFileReport);
  EXPECT_EQ(failure.fileCause, CFileException::hardIO);
  EXPECT_EQ(failure.file, dir.Path("mem.frm"));
  EXPECT_EQ(failure.systemError, EIO);
  EXPECT_EQ(status.Messages(), kNoMessages);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"mem.frm"});
}

TEST_F(FrmToAviTest, FailedCloseOfTheSourceLeavesAsAFileExceptionAfterTheOutput) {
  const FrmRecord record = Raw8Record(4, 2, Samples(8, 10));
  WriteBytes(source, FrmBytes({record}));
  // The conversion itself succeeds; only a close fails, with EIO. The run counts as failed and
  // names the source as the file concerned.
  InjectFileFault(FileOperation::kClose, 0, EIO);
  const RunResult result = ConvertFrmToAvi(job, status);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].what, RunMessage::kFileReport);
  EXPECT_EQ(result.failures[0].fileCause, CFileException::hardIO);
  EXPECT_EQ(result.failures[0].file, source);
  EXPECT_EQ(status.Messages(), kNoMessages);
  // The AVI file was released complete before.
  const std::optional<AviContent> avi = ReadAvi(destination);
  ASSERT_TRUE(avi);
  ASSERT_EQ(avi->frames.size(), 1u);
  EXPECT_EQ(avi->frames[0], Decoded(2, record, 4, 2, true));
}

TEST_F(FrmToAviTest, FailedAllocationLeavesAsAMemoryException) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit starves the sanitizer's shadow memory";
#endif
  GTEST_FLAG_SET(death_test_style, "fast");
  // 12000 x 14000 needs a 504 MB bitmap, within the frame size limit.
  WriteBytes(source, FrmBytes({Raw8Record(12000, 14000, {})}));
  const auto convertWithLimit = [&] {
    // Runs in the forked child, so the limit of 256 MiB does not touch the test process. The
    // bitmap of 12000 x 14000 x 3 = 504000000 bytes cannot fit into it.
    const rlimit space{256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &space);
    const RunResult result = ConvertFrmToAvi(job, status);
    // Code 3 is kept for the memory failure, so that a run that finishes or fails for another
    // reason leaves with 0 and is told apart.
    if (!result.failures.empty() && result.failures.back().what == RunMessage::kMemoryReport) {
      std::fprintf(stderr, "%s\n", RunFailureText(result.failures.back()).c_str());
      std::exit(3);
    }
    std::exit(0);
  };
  EXPECT_EXIT(convertWithLimit(), testing::ExitedWithCode(3), "メモリが不足しています。");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
}

// Pictures big enough to be decoded in several bands, of odd sizes, more
// records than are read ahead: every type, a type without decoding and a
// record without data among them, each frame as the whole-picture decoding
// gives it and the counter before every record.
TEST_F(FrmToAviTest, EveryTypeInBandsGivesTheWholePictureDecoding) {
  // A row has 1031 x 3 = 3093 bytes and is padded to 3096, so bands that miscount the stride or
  // the last rows give a different frame.
  constexpr int32_t kWidth = 1031;
  constexpr int32_t kHeight = 521;
  job.pictureType = std::nullopt;
  std::vector<FrmRecord> records;
  uint32_t seed = 1;
  // Type 11 has no decoding. It stands behind type 3 and not at the end of the list, so that a
  // real picture comes before it and others follow.
  for (int32_t type : {0, 1, 2, 3, 11, 4, 5, 6, 7, 8, 9, 10}) {
    FrmRecord record = Raw8Record(kWidth, kHeight, {});
    record.header.pictureType = type;
    // Type 11 has no row size of its own here and borrows that of type 2.
    record.data.resize(FrmSourceRowBytes(type == 11 ? 2 : type, kWidth) * kHeight);
    // A fixed seed and unsigned wrap-around give the same bytes in every run, without the regular
    // steps of Samples, which could hide rows that were swapped or shifted.
    for (uint8_t& byte : record.data)
      byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // The record was made without data, so its size has to be set again once the data is filled
    // in.
    record.header.dataSize = static_cast<uint32_t>(record.data.size());
    records.push_back(record);
    if (type == 3) records.push_back(Raw8Record(kWidth, kHeight, {}));
  }
  for (const int32_t flip : {0, 1}) {
    SCOPED_TRACE(flip);
    job.flipVertical = flip;
    status.items.clear();
    ASSERT_TRUE(Convert(records));
    const std::optional<AviContent> avi = ReadAvi(destination);
    ASSERT_TRUE(avi);
    ASSERT_EQ(avi->frames.size(), 12u);
    std::vector<uint8_t> shown;
    std::size_t frame = 0;
    for (const FrmRecord& record : records) {
      if (record.data.empty()) continue;
      // Carries the last picture along as the run does: for type 11 it comes back unchanged and
      // becomes the expected frame. It starts empty, that is black, in each pass.
      shown = Decoded(record.header.pictureType, record, kWidth, kHeight, flip, shown);
      EXPECT_EQ(avi->frames[frame], shown) << "type " << record.header.pictureType;
      ++frame;
    }
    std::vector<std::string> counters;
    for (const auto& [id, text] : status.items) {
      if (id == kStatusFramesDone) counters.push_back(text);
    }
    // The preamble's 0, then one before every record (the one without data
    // counted again) and one more for the frame planned in its place.
    EXPECT_EQ(counters, (std::vector<std::string>{"0", "0", "1", "2", "3", "4", "4", "5", "6", "7",
                                                  "8", "9", "10", "11", "12"}));
  }
  EXPECT_EQ(status.Messages(), kNoMessages);
}

// A split run whose stream write fails while the frames behind it are being
// read and decoded: that file ends, the failed record is lost, and the next
// file goes on with the record behind it.
TEST_F(FrmToAviTest, FailedWriteAmidReadAheadEndsOnlyThatFile) {
  constexpr int32_t kWidth = 641;
  constexpr int32_t kHeight = 481;
  std::vector<FrmRecord> records;
  for (uint8_t i = 0; i < 6; ++i) {
    records.push_back(Raw8Record(kWidth, kHeight, Samples(std::size_t(kWidth) * kHeight, 40 * i)));
  }
  // Two frames a file: 2800000 / (3 x W x H) - 1.
  InjectAviFault(AviOperation::kStreamWrite, 2);
  EXPECT_FALSE(Convert(records, 2800000));
  EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(Shown(RunMessage::kAviStreamWrite))});
  // Record numbers by file. The second file lost its first write and stays behind with no frame,
  // yet must still be readable; the third goes on with record 3.
  const std::vector<std::vector<std::size_t>> expected = {{0, 1}, {}, {3, 4}};
  for (std::size_t file = 0; file < expected.size(); ++file) {
    const std::optional<AviContent> avi =
        ReadAvi(dir.Path("take-" + std::to_string(file) + ".avi"));
    ASSERT_TRUE(avi) << file;
    ASSERT_EQ(avi->frames.size(), expected[file].size()) << file;
    for (std::size_t i = 0; i < expected[file].size(); ++i) {
      EXPECT_EQ(avi->frames[i], Decoded(2, records[expected[file][i]], kWidth, kHeight, true));
    }
  }
  std::vector<std::string> counters;
  for (const auto& [id, text] : status.items) {
    if (id == kStatusFramesDone) counters.push_back(text);
  }
  // The counter shows frames written and not records passed: the 2 appears before record 2, whose
  // write fails, and again before record 3.
  EXPECT_EQ(counters, (std::vector<std::string>{"0", "0", "1", "2", "2", "3"}));
}

namespace {

// Grows the FRM file once the conversion phase begins: the run then finds
// its source changed before the first frame.
class SourceGrowsAtConversion : public RecordingStatus {
 public:
  explicit SourceGrowsAtConversion(std::string path) : path_(std::move(path)) {}
  void ShowPhase(RunPhase phase) override {
    RecordingStatus::ShowPhase(phase);
    // The analysis has to see the file as it was, so nothing is changed in the earlier phase. The
    // base class is called first to keep the record of phases whole.
    if (phase != RunPhase::kConvertingFrmToAvi) return;
    std::vector<uint8_t> bytes = ReadBytes(path_);
    // One byte more changes the length, which is enough for the run to notice.
    bytes.push_back(0);
    WriteBytes(path_, bytes);
  }

 private:
  std::string path_;
};

}  // namespace

TEST_F(FrmToAviTest, AFailureBeforeTheFirstFrameLeavesTheDestinationAsItWas) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  // The pass without a destination comes first, as the other one leaves a file there. The source
  // is written anew in each pass because the one before has grown it.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    if (existing) WriteBytes(destination, old);
    WriteBytes(source, FrmBytes({Raw8Record(4, 2, Samples(8, 10))}));
    SourceGrowsAtConversion growing(source);
    const RunResult result = ConvertFrmToAvi(job, growing);
    EXPECT_FALSE(result.Finished());
    EXPECT_EQ(growing.Messages(),
              std::vector<std::string>{std::string(Shown(RunMessage::kFrmFormat))});
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].cause, "changed while it was read (its length or time of change)");
    if (existing) {
      // The old content shows that the destination is neither emptied nor replaced before there is
      // a first frame to write.
      EXPECT_EQ(ReadBytes(destination), old);
    } else {
      EXPECT_FALSE(fs::exists(destination));
    }
  }
}
