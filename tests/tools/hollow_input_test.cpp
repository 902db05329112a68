// AVI files whose chunks and lists claim gigabytes that are holes of the
// file: converted and described within a small bound of memory, from what
// the file really holds, and a scan of a hollow 'movi' list stops when the
// run is asked to.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "convert/avi_to_frm.h"
#include "convert/run_texts.h"
#include "platform/avi/avi_headers.h"
#include "platform/avi/avi_reader.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/child_memory.h"
#include "tests/support/riff_builder.h"

using namespace convert_test;
using torvex_test::RiffBuilder;
namespace fs = std::filesystem;

using torvex_test::kMiB;
using torvex_test::kMeasuresMemory;

namespace {

constexpr uint32_t kHole = 1u << 31;
constexpr uint32_t kZeroEntries = 1u << 25;
constexpr int32_t kSide = 8;
constexpr uint32_t kFrameSize = kSide * 3 * kSide;
// 8 x 8 in UYVY: header, 128 picture bytes and their fill to 64.
constexpr uint64_t kRecordSize = 40 + 128;

// Where a hollow file has its hole.
enum class Hollow {
  kJunkInHeaderList,  // a JUNK chunk of the header list
  kStreamFormat,      // the stream format, after its bitmap header
  kStandardIndex,     // the entries of an ix00 after its first
  kMovieList,         // a 'movi' list between two frames, with no index
  kLegacyIndex,       // the idx1 before its one entry
};

struct Piece {
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

void WriteSparse(const std::string& path, const std::vector<Piece>& pieces, uint64_t length) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  for (const Piece& piece : pieces) {
    ASSERT_EQ(pwrite(descriptor, piece.bytes.data(), piece.bytes.size(), piece.offset),
              static_cast<ssize_t>(piece.bytes.size()));
  }
  ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(length)), 0);
  close(descriptor);
}

std::vector<uint8_t> MainHeader(uint32_t frames) {
  AviMainHeader header;
  header.microSecPerFrame = 40000;
  header.flags = kAvifHasIndex;
  header.totalFrames = frames;
  header.streams = 1;
  header.width = kSide;
  header.height = kSide;
  const auto bytes = SerializeMainHeader(header);
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> StreamHeader(uint32_t frames) {
  const auto bytes = SerializeStreamHeader(torvex_test::VideoHeader(frames));
  return {bytes.begin(), bytes.end()};
}

// An 8 x 8 frame of 24 bits (two for kMovieList), and the rest of the file
// a hole where `hollow` says; the file holds a few hundred bytes.
void WriteHollowAvi(const std::string& path, Hollow hollow) {
  const std::vector<uint8_t> format = torvex_test::InfoHeaderBytes(kSide, kSide, 24);
  const std::vector<uint8_t> frame(kFrameSize, 0x50);
  const uint32_t frames = hollow == Hollow::kStandardIndex ? kZeroEntries : 1;

  RiffBuilder strh;
  strh.Chunk("strh", StreamHeader(frames));
  const uint64_t formatSize = hollow == Hollow::kStreamFormat ? kHole : format.size();
  const uint64_t superIndexChunk = hollow == Hollow::kStandardIndex ? 8 + 24 + 16 : 0;
  const uint64_t strlSize = 4 + strh.Data().size() + 8 + formatSize + superIndexChunk;
  const uint64_t junk = hollow == Hollow::kJunkInHeaderList ? 8 + uint64_t{kHole} : 0;
  const uint64_t hdrlSize = 4 + 8 + MainHeader(frames).size() + 8 + strlSize + junk;
  const uint64_t movi = 12 + 8 + hdrlSize;
  const uint64_t frameChunk = movi + 12;
  const uint64_t standardIndex = frameChunk + 8 + kFrameSize;
  const uint64_t standardIndexSize = 24 + 8 * uint64_t{kZeroEntries};

  RiffBuilder head;
  head.ChunkHeader("RIFF", 0);
  head.FourCc("AVI ");
  head.ChunkHeader("LIST", static_cast<uint32_t>(hdrlSize));
  head.FourCc("hdrl");
  head.Chunk("avih", MainHeader(frames));
  head.ChunkHeader("LIST", static_cast<uint32_t>(strlSize));
  head.FourCc("strl");
  head.Bytes(strh.Data());
  head.ChunkHeader("strf", static_cast<uint32_t>(formatSize));
  head.Bytes(format);
  if (hollow == Hollow::kStandardIndex) {
    head.Chunk("indx", torvex_test::SuperIndexBytes(
                           "00db", {{standardIndex, static_cast<uint32_t>(8 + standardIndexSize),
                                     kZeroEntries}}));
  }
  if (hollow == Hollow::kJunkInHeaderList) head.ChunkHeader("JUNK", kHole);

  RiffBuilder tail(movi);
  const uint64_t moviSize = hollow == Hollow::kMovieList ? kHole
                            : hollow == Hollow::kStandardIndex
                                ? 4 + 8 + kFrameSize + 8 + standardIndexSize
                                : 4 + 8 + kFrameSize;
  tail.ChunkHeader("LIST", static_cast<uint32_t>(moviSize));
  tail.FourCc("movi");
  tail.Chunk("00db", frame);
  if (hollow == Hollow::kStandardIndex) {
    tail.ChunkHeader("ix00", static_cast<uint32_t>(standardIndexSize));
    torvex_test::AppendStandardIndexHead(tail, "00db", kZeroEntries, movi + 8);
    // The first entry names the frame; the zero entries after it are
    // dropped frames, each showing the frame before.
    tail.U32(static_cast<uint32_t>(frameChunk + 8 - (movi + 8)));
    tail.U32(kFrameSize);
  }
  uint64_t length = movi + 8 + moviSize;
  std::vector<Piece> pieces;
  if (hollow == Hollow::kMovieList) {
    // A second frame at the end of the hole, where a walk over the chunks
    // of 8 zero bytes in it comes to.
    RiffBuilder last(frameChunk + 8 + kFrameSize + (kHole - 404) / 8 * 8);
    last.Chunk("00db", frame);
    pieces.push_back({last.Position() - last.Data().size(), last.Data()});
  }
  if (hollow != Hollow::kMovieList && hollow != Hollow::kStandardIndex) {
    // The entry of the frame ends the idx1, after the hole if there is one.
    const uint32_t indexSize = hollow == Hollow::kLegacyIndex ? kHole : 16;
    tail.ChunkHeader("idx1", indexSize);
    RiffBuilder entry(tail.Position() + indexSize - 16);
    entry.FourCc("00db");
    entry.U32(AVIIF_KEYFRAME);
    entry.U32(4);
    entry.U32(kFrameSize);
    pieces.push_back({entry.Position() - 16, entry.Data()});
    length += 8 + indexSize;
  }
  std::vector<uint8_t> headBytes = head.Data();
  const uint32_t riffSize = static_cast<uint32_t>(length - 8);
  std::memcpy(&headBytes[4], &riffSize, 4);
  ASSERT_LE(headBytes.size(), movi);
  pieces.push_back({0, headBytes});
  pieces.push_back({movi, tail.Data()});
  WriteSparse(path, pieces, length);
}

std::string Text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint64_t SizeOrZero(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

class HollowInput : public testing::Test {
 protected:
  struct ProgramRun {
    torvex_test::ChildRun child;
    std::string out;
    std::string err;
  };

  // The converter run with `arguments` in a child, its peak memory taken.
  ProgramRun RunConverter(std::vector<std::string> arguments) {
    const std::string out = dir.Path("stdout.txt");
    const std::string err = dir.Path("stderr.txt");
    ProgramRun run;
    run.child = torvex_test::RunInChild([&] {
      const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0) return 127;
      std::vector<char*> argv{const_cast<char*>(TORVEX_CONVERT_PATH)};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(TORVEX_CONVERT_PATH, argv.data());
      return 127;
    });
    run.out = Text(out);
    run.err = Text(err);
    return run;
  }

  TempDir dir;
  const std::string avi = dir.Path("hollow.avi");
  const std::string frm = dir.Path("hollow.frm");
};

// Each file is converted, or described, as what it holds: peak memory is a
// few megabytes above the program's own, whatever the hole.
TEST_F(HollowInput, HollowChunksAndListsCostWhatTheFileHolds) {
  const std::string open = ": " + std::string(Shown(RunMessage::kAviOpen)) + ": ";
  const std::string formatTooLarge =
      "chunk 'strf' of stream 0: expected at most 1048576 bytes, found 2147483648 bytes";
  const struct {
    const char* name;
    Hollow hollow;
    bool info;
    int exit;
    std::string inOut;  // a line of standard output
    std::string inErr;  // a line of standard error
    uint64_t output;    // bytes of the FRM file
  } cases[] = {
      {"JUNK in the header list", Hollow::kJunkInHeaderList, false, 0, "1 frames", "", kRecordSize},
      {"JUNK in the header list, --info", Hollow::kJunkInHeaderList, true, 0, "idx1", "", 0},
      {"stream format", Hollow::kStreamFormat, false, 1, "", open, 0},
      {"stream format, reason", Hollow::kStreamFormat, false, 1, "", formatTooLarge, 0},
      {"stream format, --info", Hollow::kStreamFormat, true, 1, "", formatTooLarge, 0},
      {"idx1", Hollow::kLegacyIndex, false, 0, "1 frames", "", kRecordSize},
      {"idx1, --info", Hollow::kLegacyIndex, true, 0, "1         0.040 秒  idx1", "", 0},
      {"zero ix00 entries, --info", Hollow::kStandardIndex, true, 0, "33554432", "", 0},
      {"movi list without index", Hollow::kMovieList, false, 0, "2 frames", "", 2 * kRecordSize},
      {"movi list without index, --info", Hollow::kMovieList, true, 0, "2         0.080 秒  scan",
       "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHollowAvi(avi, c.hollow);
    const ProgramRun run = c.info ? RunConverter({"--info", avi}) : RunConverter({avi, frm});
    EXPECT_EQ(run.child.exitCode, c.exit);
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    EXPECT_EQ(SizeOrZero(frm), c.output);
    if (!c.info && c.exit != 0) {
      EXPECT_FALSE(fs::exists(frm));
    }
    if (kMeasuresMemory) {
      EXPECT_LT(run.child.peakGrowth, 64 * kMiB);
    }
    fs::remove(frm);
  }
}

// 33554432 positions, each the one frame the file holds: the run keeps a
// few entries of index, not 16 bytes a position; here it stops after 100
// records, as the command line's SIGINT stops it.
TEST_F(HollowInput, ZeroIndexEntriesRepeatTheFrameBeforeAtNoCost) {
  WriteHollowAvi(avi, Hollow::kStandardIndex);
  const torvex_test::ChildRun run = torvex_test::RunInChild([&] {
    RecordingStatus status;
    auto asked = std::make_shared<int>(0);
    status.stopRequested = [asked] { return (*asked)++ >= 100; };
    const RunResult report = ConvertAviToFrm(AviJob(avi, frm), status);
    return report.Finished() && report.stopped && status.Messages().empty() ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(SizeOrZero(frm), 100 * kRecordSize);
  const std::vector<uint8_t> bytes = ReadBytes(frm);
  EXPECT_EQ(FrmHeaders(bytes).size(), 100u);
  // Every record the same picture.
  for (uint64_t record = 1; record < 100; ++record) {
    EXPECT_TRUE(std::equal(bytes.begin() + 40, bytes.begin() + kRecordSize,
                           bytes.begin() + record * kRecordSize + 40));
  }
  if (kMeasuresMemory) {
    EXPECT_LT(run.peakGrowth, 64 * kMiB);
  }
}

// The scan of a 'movi' list asks the run's stop check as it goes: a stop
// asked for then ends the run before the destination is made, with no
// message, as a stop of the reader itself; without the stop the same file
// converts.
TEST_F(HollowInput, AStopEndsTheScanOfAMovieListWithoutIndex) {
  WriteHollowAvi(avi, Hollow::kMovieList);
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "not stopped");
    RecordingStatus status;
    status.stopRequested = [stop] { return stop; };
    const RunResult report = ConvertAviToFrm(AviJob(avi, frm), status);
    EXPECT_TRUE(report.Finished());
    EXPECT_EQ(report.stopped, stop);
    EXPECT_TRUE(status.Messages().empty());
    EXPECT_EQ(fs::exists(frm), !stop);
    EXPECT_EQ(SizeOrZero(frm), stop ? 0 : 2 * kRecordSize);
    fs::remove(frm);
  }
  const auto opened = AviReader::Open(avi.c_str(), [] { return true; });
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.Failure().kind, AviReadFailure::Kind::kStopped);
}

}  // namespace
