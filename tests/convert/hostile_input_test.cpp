// Files made to exhaust memory or disk, destinations written by two runs at
// once or no files at all, and sources that change while a run reads them:
// each run stays within its bound or fails with the run's own message.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <variant>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
#include "frame/bitmap24.h"
#include "frame/frm_frame_header.h"
#include "frame/picture_type.h"
#include "platform/avi/avi_headers.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/avi_files.h"
#include "tests/support/avi_stream_format.h"
#include "tests/support/child_memory.h"
#include "tests/support/riff_builder.h"

using namespace convert_test;
using torvex_test::AppendHeaderList;
using torvex_test::AppendStandardIndexHead;
using torvex_test::RiffBuilder;
using torvex_test::SketchStream;
using torvex_test::SuperIndexBytes;
namespace fs = std::filesystem;

using torvex_test::kMiB;
using torvex_test::kMeasuresMemory;

namespace {

// Records what the run reports; calls `onFrame` with each frame counter
// the run shows.
class FrameHook : public RecordingStatus {
 public:
  void ShowFrameCounter(int64_t frame) override {
    RecordingStatus::ShowFrameCounter(frame);
    if (onFrame) onFrame(frame);
  }

  std::function<void(int64_t)> onFrame;
};

// A conversion in either direction.
using Job = std::variant<FrmToAviJob, AviToFrmJob>;

const std::string& SourceOf(const Job& job) {
  return std::visit([](const auto& j) -> const std::string& { return j.source; }, job);
}
const std::string& DestinationOf(const Job& job) {
  return std::visit([](const auto& j) -> const std::string& { return j.destination; }, job);
}

bool Convert(const Job& job, RunObserver& status) {
  if (const auto* toAvi = std::get_if<FrmToAviJob>(&job)) {
    return ConvertFrmToAvi(*toAvi, status).Finished();
  }
  return ConvertAviToFrm(std::get<AviToFrmJob>(job), status).Finished();
}

// Exit codes of a conversion in a child process.
constexpr int kFinished = 0;
constexpr int kFailedWithMessage = 1;
constexpr int kOtherOutcome = 2;

// Runs the conversion in a child whose files may grow to `fileLimit` bytes;
// a write past it fails as on a full disk.
torvex_test::ChildRun ConvertInChild(const Job& job,
                                     std::string_view failureMessage,
                                     rlim_t fileLimit = RLIM_INFINITY) {
  return torvex_test::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{fileLimit, fileLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    FrameHook status;
    const bool finished = Convert(job, status);
    if (finished && status.Messages().empty()) return kFinished;
    if (!finished && status.Messages() == std::vector<std::string>{std::string(failureMessage)}) {
      return kFailedWithMessage;
    }
    return kOtherOutcome;
  });
}

FrmRecord UyvyClaim(int32_t width, int32_t height, std::size_t presentBytes) {
  FrmRecord record;
  record.header.width = width;
  record.header.height = height;
  record.header.bitDepth = 16;
  record.header.dataSize = static_cast<uint32_t>(2 * width) * static_cast<uint32_t>(height);
  record.data.assign(presentBytes, 0x80);
  return record;
}

// How a hollow AVI file indexes its frame chunk.
enum class Index { kNone, kLegacy, kOpenDml };

// An AVI file of one 24-bit video stream of width x height (rows top-down
// when asked): one frame chunk whose data is a hole of the file, then
// `emptyChunks` chunks without data, then an idx1 after 'movi' or an 'indx'
// with one ix00 inside it, naming the frame chunk `indexRepeats` times. The
// hole is in no builder, so the sizes of the lists around it are declared
// rather than counted.
void WriteHollowAvi(const std::string& path, int32_t width, int32_t height, bool topDown,
                    uint32_t emptyChunks, Index index = Index::kNone, uint32_t indexRepeats = 0) {
  const uint32_t imageSize = static_cast<uint32_t>(Bitmap24Stride(width) * height);
  SketchStream stream;
  stream.header.fccType = streamtypeVIDEO;
  stream.header.scale = 1;
  stream.header.rate = 30;
  stream.header.length = 1 + emptyChunks;
  const BITMAPINFOHEADER format = torvex_test::DibFormat(width, topDown ? -height : height, 24);
  const auto* formatBytes = reinterpret_cast<const uint8_t*>(&format);
  stream.format.assign(formatBytes, formatBytes + sizeof format);
  // One entry naming the ix00; its place is known once the lists are.
  constexpr std::size_t kSuperIndexSize = 24 + 16;
  if (index == Index::kOpenDml) stream.superIndex.assign(kSuperIndexSize, 0);
  RiffBuilder hdrl;
  AppendHeaderList(hdrl, {stream});

  const uint64_t movi = 12 + hdrl.Data().size();
  const uint64_t frame = movi + 12;
  RiffBuilder tail(frame + 8 + imageSize);
  for (uint32_t i = 0; i < emptyChunks; ++i) tail.Chunk("00db", {});
  if (index == Index::kOpenDml) {
    const uint64_t standard = tail.BeginChunk("ix00");
    AppendStandardIndexHead(tail, "00db", indexRepeats, movi + 8);
    for (uint32_t i = 0; i < indexRepeats; ++i) {
      tail.U32(static_cast<uint32_t>(frame + 8 - (movi + 8)));
      tail.U32(imageSize);
    }
    tail.End();
    stream.superIndex = SuperIndexBytes(
        "00db", {{standard, static_cast<uint32_t>(tail.Position() - standard), indexRepeats}});
    hdrl = RiffBuilder();
    AppendHeaderList(hdrl, {stream});
  }
  const uint64_t moviEnd = tail.Position();
  if (index == Index::kLegacy) {
    tail.BeginChunk("idx1");
    for (uint32_t i = 0; i < indexRepeats; ++i) {
      tail.FourCc("00db");
      tail.U32(AVIIF_KEYFRAME);
      tail.U32(static_cast<uint32_t>(frame - (movi + 8)));
      tail.U32(imageSize);
    }
    tail.End();
  }
  const uint64_t length = tail.Position();

  RiffBuilder head;
  head.ChunkHeader("RIFF", static_cast<uint32_t>(length - 8));
  head.FourCc("AVI ");
  head.Bytes(hdrl.Data());
  head.ChunkHeader("LIST", static_cast<uint32_t>(moviEnd - (movi + 8)));
  head.FourCc("movi");
  head.ChunkHeader("00db", imageSize);

  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(pwrite(descriptor, head.Data().data(), head.Data().size(), 0),
            static_cast<ssize_t>(head.Data().size()));
  ASSERT_EQ(pwrite(descriptor, tail.Data().data(), tail.Data().size(), frame + 8 + imageSize),
            static_cast<ssize_t>(tail.Data().size()));
  ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(length)), 0);
  close(descriptor);
}

uint64_t SizeOrZero(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

class HostileInput : public testing::Test {
 protected:
  Job FrmToAvi(std::vector<FrmRecord> records) {
    WriteBytes(frm, FrmBytes(records));
    return FrmJob(frm, avi);
  }
  Job AviToFrm() { return AviJob(avi, frm); }

  TempDir dir;
  const std::string frm = dir.Path("take.frm");
  const std::string avi = dir.Path("take.avi");
};

// Peak memory is a few frames of the frame really converted, whatever the
// headers claim; frames above 512 MiB are refused before anything is
// allocated for them.
TEST_F(HostileInput, MemoryStaysWithinAFewFramesOfTheFrameConverted) {
  const long long frame = 4096 * 3 * 2048;
  struct Case {
    const char* name;
    std::function<Job()> prepare;
    int exitCode;
    std::string_view message;
    long long mostGrowth;
  };
  const Case cases[] = {
      // 41 bytes claiming 16384 x 21845: 1 GiB of frame.
      {"FRM claiming a frame past the limit",
       [&] { return FrmToAvi({UyvyClaim(16384, 21845, 1)}); }, kFailedWithMessage,
       Shown(RunMessage::kFrmFormat), 16 * kMiB},
      // The picture buffer takes the one byte there, not the 16 MiB claimed;
      // the run holds the frame shown and the one read ahead.
      {"FRM claiming a picture over one byte",
       [&] { return FrmToAvi({UyvyClaim(4096, 2048, 1)}); },
       kFinished,
       {},
       5 * frame / 2},
      {"AVI of a top-down frame past the limit",
       [&] {
         WriteHollowAvi(avi, 16384, 21000, true, 0);
         return AviToFrm();
       },
       kFailedWithMessage, Shown(RunMessage::kFrameDecoderOpen), 16 * kMiB},
      // The frame is turned in place; besides it only the record is held.
      {"AVI of a top-down frame",
       [&] {
         WriteHollowAvi(avi, 4096, 2048, true, 0);
         return AviToFrm();
       },
       kFinished,
       {},
       11 * frame / 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Job job = c.prepare();
    const torvex_test::ChildRun run = ConvertInChild(job, c.message);
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (kMeasuresMemory) {
      EXPECT_LT(run.peakGrowth, c.mostGrowth);
    }
    if (c.exitCode == kFailedWithMessage) {
      EXPECT_EQ(SizeOrZero(DestinationOf(job)), 0u);
    }
    fs::remove(frm);
    fs::remove(avi);
  }
}

// Many small records and then large ones: the records held ahead of the run
// are counted for the size they have, not for the first. The large
// records' data is a hole of the file.
TEST_F(HostileInput, MemoryHeldAheadFollowsThePictureSizes) {
  constexpr int32_t kSmall = 2;
  constexpr int32_t kLarge = 2000;
  constexpr int kSmallRecords = 300;
  constexpr int kLargeRecords = 12;
  const long long frame = Bitmap24Stride(kLarge) * static_cast<long long>(kLarge);
  const auto header = [](int32_t side, int32_t number) {
    FrmFrameHeader h;
    h.width = side;
    h.height = side;
    h.bitDepth = 8;
    h.pictureType = static_cast<int32_t>(PictureType::kRaw8);
    h.dataSize = static_cast<uint32_t>(side * side);
    h.frameNumber = number;
    return SerializeFrmHeader(h);
  };
  const int descriptor = open(frm.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  off_t at = 0;
  for (int i = 0; i < kSmallRecords + kLargeRecords; ++i) {
    const int32_t side = i < kSmallRecords ? kSmall : kLarge;
    const FrmHeaderBytes bytes = header(side, i);
    ASSERT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), at),
              static_cast<ssize_t>(bytes.size()));
    at += static_cast<off_t>(bytes.size()) + side * side;
  }
  ASSERT_EQ(ftruncate(descriptor, at), 0);
  close(descriptor);

  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed" : "counted first");
    FrmToAviJob job = FrmJob(frm, avi);
    job.pictureType.reset();
    if (streamed) job.follow = std::chrono::milliseconds(1);
    const torvex_test::ChildRun run = ConvertInChild(job, {});
    EXPECT_EQ(run.exitCode, kFinished);
    // A file for each size.
    EXPECT_GT(SizeOrZero(dir.Path("take-1.avi")), static_cast<uint64_t>(kLargeRecords * frame));
    fs::remove(dir.Path("take-0.avi"));
    fs::remove(dir.Path("take-1.avi"));
    // The frame shown and the two read ahead with their pictures, with room
    // to spare; slots counted for the small records would hold all twelve.
    if (kMeasuresMemory) {
      EXPECT_LT(run.peakGrowth, 6 * frame);
    }
  }
}

// Empty chunks repeat the frame before, and an index may name one chunk
// again and again: the output grows far past the input, bounded by the disk
// (here a file size limit), where the run stops with its write message and
// the file keeps whole records.
TEST_F(HostileInput, RepeatedFramesFillTheDiskAndStopAtWholeRecords) {
  const rlim_t diskRoom = 2 * kMiB;
  const uint64_t record = 40 + 256 * 2 * 256;
  const struct {
    const char* name;
    uint32_t emptyChunks;
    Index index;
  } cases[] = {
      {"empty chunks", 100000, Index::kNone},
      {"idx1 naming one chunk", 0, Index::kLegacy},
      {"ix00 naming one chunk", 0, Index::kOpenDml},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHollowAvi(avi, 256, 256, false, c.emptyChunks, c.index,
                   c.index == Index::kNone ? 0 : 100000);
    const torvex_test::ChildRun run =
        ConvertInChild(AviToFrm(), Shown(RunMessage::kFrmDataWrite), diskRoom);
    const uint64_t written = SizeOrZero(frm);
    EXPECT_EQ(run.exitCode, kFailedWithMessage);
    EXPECT_LE(written, diskRoom);
    EXPECT_GT(written, diskRoom - record);
    EXPECT_EQ(written % record, 0u);
    if (kMeasuresMemory) {
      EXPECT_LT(run.peakGrowth, 16 * kMiB);
    }
  }
}

// Two runs writing one destination at once, from sources of their own: the
// second fails to open it with the run's open message and leaves the first
// one's file whole.
TEST_F(HostileInput, ASecondRunCannotWriteTheDestinationOfARunUnderWay) {
  std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(Bitmap24Stride(4) * 2, 9));
  const struct {
    const char* name;
    std::function<Job()> prepare;
    std::string_view message;
  } cases[] = {
      {"FRM to AVI",
       [&] {
         return FrmToAvi({UyvyClaim(4, 2, 16), UyvyClaim(4, 2, 16), UyvyClaim(4, 2, 16)});
       },
       Shown(RunMessage::kAviOpen)},
      {"AVI to FRM",
       [&] {
         WriteAvi(avi, 4, 2, frames);
         return AviToFrm();
       },
       Shown(RunMessage::kFrmOpen)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Job job = c.prepare();
    Job other = job;
    const bool fromFrm = std::holds_alternative<FrmToAviJob>(job);
    const std::string otherSource = dir.Path(fromFrm ? "other.frm" : "other.avi");
    std::visit([&](auto& j) { j.source = otherSource; }, other);
    fs::copy_file(SourceOf(job), otherSource, fs::copy_options::overwrite_existing);
    bool secondFinished = true;
    FrameHook second;
    FrameHook first;
    first.onFrame = [&](int64_t frame) {
      if (frame == 1) secondFinished = Convert(other, second);
    };
    EXPECT_TRUE(Convert(job, first));
    EXPECT_FALSE(secondFinished);
    EXPECT_EQ(second.Messages(), std::vector<std::string>{std::string(c.message)});
    EXPECT_TRUE(first.Messages().empty());
    if (fromFrm) {
      EXPECT_EQ(torvex_test::ReadAvi(avi).frames.size(), 3u);
    } else {
      EXPECT_EQ(FrmHeaders(ReadBytes(frm)).size(), 3u);
    }
  }
}

// A pipe, a socket or a device as destination is refused at once with the
// run's open message; the null device takes the output.
TEST_F(HostileInput, OnlyFilesAndTheNullDeviceAreDestinations) {
  std::vector<std::vector<uint8_t>> frames(2, std::vector<uint8_t>(Bitmap24Stride(4) * 2, 9));
  WriteAvi(avi, 4, 2, frames);
  WriteBytes(frm, FrmBytes({UyvyClaim(4, 2, 16), UyvyClaim(4, 2, 16)}));
  const std::string listened = dir.Path("listened.pipe");
  ASSERT_EQ(mkfifo(dir.Path("unread.pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(listened.c_str(), 0600), 0);
  const int reader = open(listened.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    const char* name;
    std::string target;
    bool refused;
  } destinations[] = {
      {"pipe without a reader", dir.Path("unread.pipe"), true},
      {"pipe with a reader", listened, true},
      {"device", "/dev/zero", true},
      {"null device", "/dev/null", false},
  };
  for (const auto& d : destinations) {
    for (const bool toAvi : {true, false}) {
      SCOPED_TRACE(std::string(d.name) + (toAvi ? " as AVI" : " as FRM"));
      const std::string link = dir.Path(toAvi ? "out.avi" : "out.frm");
      fs::remove(link);
      fs::create_symlink(d.target, link);
      FrameHook status;
      const Job job = toAvi ? Job(FrmJob(frm, link)) : Job(AviJob(avi, link));
      EXPECT_EQ(Convert(job, status), !d.refused);
      const std::string_view open = toAvi ? Shown(RunMessage::kAviOpen) : Shown(RunMessage::kFrmOpen);
      EXPECT_EQ(status.Messages(), d.refused ? std::vector<std::string>{std::string(open)}
                                            : std::vector<std::string>{});
    }
  }
  close(reader);
}

// A source shortened or rewritten while it is read ends the run with a
// failure; the output keeps the whole frames or records written before.
TEST_F(HostileInput, ASourceChangedUnderTheRunFailsIt) {
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t i = 0; i < 4; ++i) frames.emplace_back(Bitmap24Stride(4) * 2, i);
  const auto shorten = [](const std::string& path) {
    fs::resize_file(path, fs::file_size(path) - 30);
  };
  // The same length with other bytes and a later modification time.
  const auto rewrite = [](const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.back() ^= 0xFF;
    const int descriptor = open(path.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
    struct stat status {};
    fstat(descriptor, &status);
    const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + 1, 0}};
    futimens(descriptor, times);
    close(descriptor);
  };
  const struct {
    const char* name;
    bool frmSource;
    std::function<void(const std::string&)> change;
    std::string_view message;
    std::size_t kept;
  } cases[] = {
      {"FRM shortened", true, shorten, Shown(RunMessage::kFrmFormat), 2},
      {"FRM rewritten", true, rewrite, Shown(RunMessage::kFrmFormat), 2},
      // The frame at the counter was fetched before the change.
      {"AVI shortened", false, shorten, Shown(RunMessage::kGetFrame), 3},
      {"AVI rewritten", false, rewrite, Shown(RunMessage::kGetFrame), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Job job = c.frmSource ? FrmToAvi({UyvyClaim(4, 2, 16), UyvyClaim(4, 2, 16),
                                            UyvyClaim(4, 2, 16), UyvyClaim(4, 2, 16)})
                                : (WriteAvi(avi, 4, 2, frames), AviToFrm());
    FrameHook status;
    status.onFrame = [&](int64_t frame) {
      if (frame == 2) c.change(SourceOf(job));
    };
    EXPECT_FALSE(Convert(job, status));
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(c.message)});
    if (c.frmSource) {
      const torvex_test::ReadBack back = torvex_test::ReadAvi(avi);
      EXPECT_TRUE(back.ok);
      EXPECT_EQ(back.frames.size(), c.kept);
    } else {
      EXPECT_EQ(FrmHeaders(ReadBytes(frm)).size(), c.kept);
      EXPECT_EQ(ReadBytes(frm).size() % (40 + 64), 0u);
    }
  }
}

}  // namespace
