// What a run leaves of its destination when something ends it before its
// first frame: a stop, a failed allocation, a failed read. An existing
// destination keeps its bytes; one the run created is gone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>

#include "convert/avi_to_frm.h"
#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
#include "frame/bitmap24.h"
#include "platform/avi/avi_fault_injection.h"
#include "platform/file/exceptions.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/avi_stream_format.h"
#include "tests/support/child_memory.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/riff_builder.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

constexpr long long kMiB = 1 << 20;

// An AVI file of `frames` bottom-up 24-bit frames of width x height whose
// pixels are holes of the file, indexed by an idx1: a few kilobytes on disk.
void WriteHollowFrames(const std::string& path, int32_t width, int32_t height, uint32_t frames) {
  const uint64_t imageSize = Bitmap24Stride(width) * static_cast<uint64_t>(height);
  torvex_test::SketchStream stream;
  stream.header.fccType = streamtypeVIDEO;
  stream.header.scale = 1;
  stream.header.rate = 30;
  stream.header.length = frames;
  const BITMAPINFOHEADER format = torvex_test::DibFormat(width, height, 24);
  const auto* formatBytes = reinterpret_cast<const uint8_t*>(&format);
  stream.format.assign(formatBytes, formatBytes + sizeof format);
  torvex_test::RiffBuilder hdrl;
  torvex_test::AppendHeaderList(hdrl, {stream});

  const uint64_t movi = 12 + hdrl.Data().size();
  const auto chunkAt = [&](uint32_t frame) { return movi + 12 + frame * (8 + imageSize); };
  const uint64_t moviEnd = chunkAt(frames);
  torvex_test::RiffBuilder tail(moviEnd);
  tail.BeginChunk("idx1");
  for (uint32_t frame = 0; frame < frames; ++frame) {
    tail.FourCc("00db");
    tail.U32(AVIIF_KEYFRAME);
    tail.U32(static_cast<uint32_t>(chunkAt(frame) - (movi + 8)));
    tail.U32(static_cast<uint32_t>(imageSize));
  }
  tail.End();

  torvex_test::RiffBuilder head;
  head.ChunkHeader("RIFF", static_cast<uint32_t>(tail.Position() - 8));
  head.FourCc("AVI ");
  head.Bytes(hdrl.Data());
  head.ChunkHeader("LIST", static_cast<uint32_t>(moviEnd - (movi + 8)));
  head.FourCc("movi");
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  const auto put = [&](const std::vector<uint8_t>& bytes, uint64_t offset) {
    ASSERT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  };
  put(head.Data(), 0);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    torvex_test::RiffBuilder chunk;
    chunk.ChunkHeader("00db", static_cast<uint32_t>(imageSize));
    put(chunk.Data(), chunkAt(frame));
  }
  put(tail.Data(), moviEnd);
  close(descriptor);
}

// This process's address space in bytes.
long long AddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long long kb = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

class DestinationSafety : public testing::Test {
 protected:
  void TearDown() override { ClearAviFaults(); }

  // A conversion in either direction.
  using Job = std::variant<FrmToAviJob, AviToFrmJob>;

  static std::string& SourceOf(Job& job) {
    return std::visit([](auto& j) -> std::string& { return j.source; }, job);
  }
  static const std::string& DestinationOf(const Job& job) {
    return std::visit([](const auto& j) -> const std::string& { return j.destination; }, job);
  }

  // The source of each direction: two frames of 4 x 2 (`records` from the
  // FRM file).
  Job Prepare(bool toAvi, std::size_t records = 2) {
    const std::string frm = dir.Path("take.frm");
    const std::string avi = dir.Path("take.avi");
    if (toAvi) {
      WriteBytes(frm, FrmBytes(std::vector<FrmRecord>(
                          records, Raw8Record(4, 2, std::vector<uint8_t>(8, 1)))));
    } else {
      WriteAvi(avi, 4, 2, {std::vector<uint8_t>(24, 1), std::vector<uint8_t>(24, 2)});
    }
    return toAvi ? Job(FrmJob(frm, avi)) : Job(AviJob(avi, frm));
  }

  // An existing destination: a converted file of three frames.
  std::vector<uint8_t> Existing(const Job& job) {
    const std::string old = dir.Path("old");
    if (std::holds_alternative<FrmToAviJob>(job)) {
      WriteAvi(old, 4, 2, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(24, 9)));
    } else {
      WriteBytes(old, FrmBytes(std::vector<FrmRecord>(
                          3, Raw8Record(4, 2, std::vector<uint8_t>(8, 9)))));
    }
    fs::rename(old, DestinationOf(job));
    return ReadBytes(DestinationOf(job));
  }

  // Converts with `existing` and `workers` in the job.
  RunResult Convert(Job job, ExistingDestination existing = ExistingDestination::kReplace,
                    unsigned workers = 0) {
    std::visit(
        [&](auto& j) {
          j.existing = existing;
          j.workers = workers;
        },
        job);
    if (const auto* toAvi = std::get_if<FrmToAviJob>(&job)) return ConvertFrmToAvi(*toAvi, status);
    return ConvertAviToFrm(std::get<AviToFrmJob>(job), status);
  }

  TempDir dir;
  RecordingStatus status;
};

}  // namespace

// A signal that comes during the record walk or the index scan is seen at
// the first stop check: in the walk of a capture of thousands of records,
// or before the first frame.
TEST_F(DestinationSafety, AStopBeforeTheFirstFrameLeavesTheDestinationAsItWas) {
  const struct {
    bool toAvi;
    std::size_t records;
  } sources[] = {{true, 2}, {true, 5000}, {false, 2}};
  for (const auto& [toAvi, records] : sources) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "to AVI " << toAvi << ", " << records
                                      << " records, existing " << existing);
      const Job job = Prepare(toAvi, records);
      const std::vector<uint8_t> old = existing ? Existing(job) : std::vector<uint8_t>{};
      status.stopRequested = [] { return true; };
      // Without --force an existing destination is never opened.
      const RunResult report = Convert(
          job, existing ? ExistingDestination::kReplace : ExistingDestination::kRefuse);
      EXPECT_TRUE(report.Finished());
      EXPECT_TRUE(report.stopped);
      EXPECT_TRUE(report.outputs.empty());
      EXPECT_EQ(status.Messages(), std::vector<std::string>{});
      if (existing) {
        EXPECT_EQ(ReadBytes(DestinationOf(job)), old);
      } else {
        EXPECT_FALSE(fs::exists(DestinationOf(job)));
      }
      fs::remove(DestinationOf(job));
    }
  }
}

// A stream of length 0, or records without data, complete without a frame:
// the destination is then an empty file of its kind.
TEST_F(DestinationSafety, ARunThatCompletesWithoutAFrameLeavesItsEmptyFile) {
  for (const bool toAvi : {true, false}) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "to AVI " << toAvi << ", existing " << existing);
      Job job = Prepare(toAvi);
      if (toAvi) {
        WriteBytes(SourceOf(job), FrmBytes({Raw8Record(4, 2, {}), Raw8Record(4, 2, {})}));
      } else {
        WriteAvi(SourceOf(job), 4, 2, {});
      }
      if (existing) Existing(job);
      EXPECT_TRUE(Convert(job).Finished());
      if (toAvi) {
        const std::optional<AviContent> avi = ReadAvi(DestinationOf(job));
        ASSERT_TRUE(avi);
        EXPECT_EQ(avi->frames.size(), 0u);
      } else {
        EXPECT_EQ(ReadBytes(DestinationOf(job)), std::vector<uint8_t>{});
      }
      fs::remove(DestinationOf(job));
    }
  }
}

// The frames are too large for the address space: 8000 x 6000 from the AVI
// file (a 144 MB bitmap and two records of 96 MB, the second one past the
// limit) and 12000 x 14000 from the FRM file (a 504 MB bitmap).
TEST_F(DestinationSafety, AFailedAllocationBeforeTheFirstFrameLeavesTheDestinationAsItWas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit starves the sanitizer's shadow memory";
#endif
  constexpr long long kRoom = 290 * kMiB;
  constexpr int kOutOfMemory = 3;
  for (const bool toAvi : {true, false}) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "to AVI " << toAvi << ", existing " << existing);
      Job job = Prepare(toAvi);
      if (toAvi) {
        WriteBytes(SourceOf(job), FrmBytes({Raw8Record(12000, 14000, {})}));
      } else {
        WriteHollowFrames(SourceOf(job), 8000, 6000, 2);
      }
      const std::vector<uint8_t> old = existing ? Existing(job) : std::vector<uint8_t>{};
      const torvex_test::ChildRun run = torvex_test::RunInChild([&] {
        const rlim_t space = static_cast<rlim_t>(AddressSpace() + kRoom);
        const rlimit limit{space, space};
        setrlimit(RLIMIT_AS, &limit);
        const RunResult result = Convert(job, ExistingDestination::kReplace, 1);
        if (result.failures.empty()) return 0;
        if (result.failures.back().what != RunMessage::kMemoryReport) return 1;
        return RunFailureText(result.failures.back()) == "メモリが不足しています。" ? kOutOfMemory
                                                                                : 2;
      });
      EXPECT_EQ(run.exitCode, kOutOfMemory);
      EXPECT_LT(run.peakGrowth, kRoom);
      if (existing) {
        EXPECT_EQ(ReadBytes(DestinationOf(job)), old);
      } else {
        EXPECT_FALSE(fs::exists(DestinationOf(job)));
      }
      fs::remove(DestinationOf(job));
    }
  }
}

// The FRM file cannot be read during the record walk (reading address 0 of
// the process's own memory fails with EIO), or the AVI file's first frame
// cannot be read.
TEST_F(DestinationSafety, AFailedReadBeforeTheFirstFrameLeavesTheDestinationAsItWas) {
  for (const bool toAvi : {true, false}) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "to AVI " << toAvi << ", existing " << existing);
      Job job = Prepare(toAvi);
      const std::vector<uint8_t> old = existing ? Existing(job) : std::vector<uint8_t>{};
      status.failures.clear();
      if (toAvi) {
        SourceOf(job) = dir.Path("mem.frm");
        fs::create_symlink("/proc/self/mem", SourceOf(job));
        const RunResult result = Convert(job);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].what, RunMessage::kFileReport);
        fs::remove(SourceOf(job));
        EXPECT_EQ(status.Messages(), std::vector<std::string>{});
      } else {
        InjectAviFault(AviOperation::kGetFrame, 0);
        EXPECT_FALSE(Convert(job).Finished());
        EXPECT_EQ(status.Messages(),
                  std::vector<std::string>{std::string(Shown(RunMessage::kGetFrame))});
      }
      if (existing) {
        EXPECT_EQ(ReadBytes(DestinationOf(job)), old);
      } else {
        EXPECT_FALSE(fs::exists(DestinationOf(job)));
      }
      fs::remove(DestinationOf(job));
    }
  }
}

// The first frame is ready and the AVI file created, but its stream cannot
// be set up: the run fails, and the file it created goes with it.
TEST_F(DestinationSafety, AnAviFileCreatedWithoutAFrameGoesWhenTheRunFails) {
  const std::pair<AviOperation, std::string_view> faults[] = {
      {AviOperation::kCreateStream, Shown(RunMessage::kAviStreamCreate)},
      {AviOperation::kSetFormat, Shown(RunMessage::kAviStreamFormat)},
  };
  for (const auto& [operation, message] : faults) {
    SCOPED_TRACE(message);
    const Job job = Prepare(true);
    status.failures.clear();
    InjectAviFault(operation, 0);
    EXPECT_FALSE(Convert(job).Finished());
    ClearAviFaults();
    EXPECT_EQ(status.Messages(), std::vector<std::string>{std::string(message)});
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"take.frm"});
  }
}

// The disk fills at the first frame (the size limit of a child process):
// the run fails with the write's message, and the file it created goes.
TEST_F(DestinationSafety, AFirstFrameThatDoesNotFitRemovesTheFileTheRunCreated) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::vector<uint8_t> picture(3 * 64 * 48, 5);
  WriteBytes(dir.Path("take.frm"), FrmBytes({Raw8Record(64, 48, picture)}));
  WriteAvi(dir.Path("take.avi"), 64, 48, {picture});
  const std::pair<Job, std::string_view> cases[] = {
      {FrmJob(dir.Path("take.frm"), dir.Path("out.avi")), Shown(RunMessage::kAviStreamWrite)},
      {AviJob(dir.Path("take.avi"), dir.Path("out.frm")), Shown(RunMessage::kFrmDataWrite)},
  };
  for (const auto& [caseJob, message] : cases) {
    SCOPED_TRACE(message);
    const Job& job = caseJob;  // clang before 16 cannot capture a structured binding
    EXPECT_EXIT(torvex_test::ConvertWithFileSizeLimit(4096,
                                                      [&] {
                                                        const bool finished =
                                                            Convert(job).Finished();
                                                        return std::make_pair(finished,
                                                                              status.Messages());
                                                      }),
                testing::ExitedWithCode(1), "message: " + std::string(message));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"take.avi", "take.frm"}));
  }
}
