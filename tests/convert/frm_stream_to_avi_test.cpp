// FRM records read as they arrive: through a FIFO, or from a file another
// thread is still writing. The AVI files are those of the same capture
// converted from a finished file, numbered; a stop request or a file that
// becomes shorter ends the run with the frames written so far.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <numeric>
#include <thread>

#include "convert/avi_output_names.h"
#include "convert/frm_to_avi.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

FrmRecord Record(int32_t width, int32_t height, uint8_t first, int32_t frameNumber = 0) {
  std::vector<uint8_t> samples(static_cast<std::size_t>(width) * height);
  std::iota(samples.begin(), samples.end(), first);
  FrmRecord record = Raw8Record(width, height, samples);
  record.header.frameNumber = frameNumber;
  return record;
}

// The fixtures' records are RAW-8; the job decodes them so, and fills the
// gaps of their frame numbers.
FrmToAviJob RawJob(const std::string& source, const std::string& destination) {
  FrmToAviJob job = FrmJob(source, destination);
  job.pictureType = PictureType::kRaw8;
  job.fillGaps = true;
  job.readsArrivingRecords = true;
  return job;
}

// Writes `bytes` in pieces of uneven lengths, so that headers and data
// arrive split, with `pause` after each piece.
void WriteInPieces(int descriptor, const std::vector<uint8_t>& bytes,
                   std::chrono::milliseconds pause) {
  static constexpr std::size_t kPieces[] = {7, 40, 33, 1, 64};
  std::size_t at = 0;
  for (std::size_t k = 0; at < bytes.size(); ++k) {
    const std::size_t piece = std::min(kPieces[k % std::size(kPieces)], bytes.size() - at);
    ASSERT_EQ(::write(descriptor, bytes.data() + at, piece), static_cast<ssize_t>(piece));
    at += piece;
    std::this_thread::sleep_for(pause);
  }
}

// Tells other threads the frames written, and asks to stop once told to.
class FrameCounter : public RunObserver {
 public:
  void ShowFrameCounter(int64_t frame) override { frames.store(frame); }
  bool StopRequested() override { return stop.load(); }

  // Waits until `count` frames are written.
  void WaitFor(int64_t count) const {
    while (frames.load() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::atomic<int64_t> frames = 0;
  std::atomic<bool> stop = false;
};

enum class Arrival { kFifo, kGrowingFile };

}  // namespace

TEST(FrmStreamToAvi, RecordsAsTheyArriveGiveTheFilesOfTheFinishedCapture) {
  FrmRecord cutShort = Record(8, 4, 60);
  cutShort.data.resize(10);
  FrmRecord withoutData = Record(6, 2, 0);
  withoutData.data.clear();
  withoutData.header.dataSize = 0;
  FrmRecord leftOut = Record(6, 2, 90);
  leftOut.data.resize(5);
  const struct {
    const char* what;
    std::vector<FrmRecord> records;
    std::size_t trailingBytes;  // of a header past the last record
  } captures[] = {
      {"one size, the last record cut short",
       {Record(8, 4, 0), Record(8, 4, 10), Record(8, 4, 20), cutShort},
       0},
      {"sizes change, a record without data between",
       {Record(8, 4, 0), Record(8, 4, 5), withoutData, Record(6, 2, 7), Record(6, 2, 9),
        Record(8, 4, 30)},
       0},
      {"a piece of a header at the end", {Record(8, 4, 0), Record(8, 4, 1)}, 17},
      {"gaps in the frame numbers, one at a size change, and a break",
       {Record(8, 4, 0, 10), Record(8, 4, 1, 13), Record(6, 2, 2, 15), Record(6, 2, 3, 16),
        Record(6, 2, 4, 2)},
       0},
      {"a short record of another size last, left out",
       {Record(8, 4, 0), Record(8, 4, 3), leftOut},
       0},
  };
  for (const auto& capture : captures) {
    for (const Arrival arrival : {Arrival::kFifo, Arrival::kGrowingFile}) {
      SCOPED_TRACE(testing::Message()
                   << capture.what
                   << (arrival == Arrival::kFifo ? ", through a FIFO" : ", from a growing file"));
      TempDir dir;
      std::vector<uint8_t> bytes = FrmBytes(capture.records);
      bytes.insert(bytes.end(), capture.trailingBytes, 0x11);
      WriteBytes(dir.Path("cap.frm"), bytes);
      RecordingStatus fromFile;
      const RunResult whole =
          ConvertFrmToAvi(RawJob(dir.Path("cap.frm"), dir.Path("file.avi")), fromFile);
      ASSERT_TRUE(whole.Finished());

      const std::string source = dir.Path("arriving.frm");
      FrmToAviJob job = RawJob(source, dir.Path("out.avi"));
      std::thread writer;
      if (arrival == Arrival::kFifo) {
        ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
        writer = std::thread([&] {
          const int fd = ::open(source.c_str(), O_WRONLY);
          WriteInPieces(fd, bytes, std::chrono::milliseconds(0));
          ::close(fd);
        });
      } else {
        // Pauses of a tenth of the time the run waits for the file to grow.
        job.follow = std::chrono::milliseconds(1000);
        WriteBytes(source, {});
        writer = std::thread([&] {
          const int fd = ::open(source.c_str(), O_WRONLY | O_APPEND);
          WriteInPieces(fd, bytes, std::chrono::milliseconds(100));
          ::close(fd);
        });
      }
      RecordingStatus status;
      const RunResult streamed = ConvertFrmToAvi(job, status);
      writer.join();
      EXPECT_TRUE(streamed.Finished());
      EXPECT_FALSE(streamed.stopped);
      ASSERT_EQ(streamed.outputs.size(), whole.outputs.size());
      for (std::size_t n = 0; n < whole.outputs.size(); ++n) {
        // Numbered, as the count was not known.
        EXPECT_EQ(streamed.outputs[n].path,
                  AviOutputName(dir.Path("out.avi"), UINT32_MAX, static_cast<uint32_t>(n)));
        EXPECT_EQ(streamed.outputs[n].frames, whole.outputs[n].frames);
        EXPECT_EQ(ReadBytes(streamed.outputs[n].path), ReadBytes(whole.outputs[n].path)) << n;
      }
      EXPECT_EQ(streamed.Warnings(RunWarningKind::kCompletedWithBlack).count,
                whole.Warnings(RunWarningKind::kCompletedWithBlack).count);
      EXPECT_EQ(streamed.Warnings(RunWarningKind::kLeftOutRecord).count,
                whole.Warnings(RunWarningKind::kLeftOutRecord).count);
      EXPECT_EQ(streamed.firstLeftOut.has_value(), whole.firstLeftOut.has_value());
      if (whole.firstLeftOut) {
        EXPECT_EQ(streamed.firstLeftOut->record, whole.firstLeftOut->record);
        EXPECT_EQ(streamed.firstLeftOut->held, whole.firstLeftOut->held);
      }
      EXPECT_EQ(streamed.gaps.count, whole.gaps.count);
      EXPECT_EQ(streamed.gaps.missing, whole.gaps.missing);
      EXPECT_EQ(streamed.numberBreaks.count, whole.numberBreaks.count);
    }
  }
}

TEST(FrmStreamToAvi, AStopRequestWhileWaitingEndsTheRunWithTheFramesWritten) {
  for (const int64_t stopAt : {0, 3}) {
    SCOPED_TRACE(testing::Message() << "stop at " << stopAt << " frames");
    TempDir dir;
    const std::string source = dir.Path("arriving.frm");
    ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
    std::promise<void> runEnded;
    // The FIFO stays open: only the stop request ends the run.
    std::thread writer([&, ended = runEnded.get_future()] {
      const int fd = ::open(source.c_str(), O_WRONLY);
      const std::vector<uint8_t> bytes =
          FrmBytes({Record(8, 4, 0), Record(8, 4, 1), Record(8, 4, 2)});
      if (stopAt > 0) WriteInPieces(fd, bytes, std::chrono::milliseconds(0));
      ended.wait();
      ::close(fd);
    });
    FrameCounter counter;
    // Most often the run waits for the next record by then; the result is
    // the same when it does not yet.
    std::thread stopper([&] {
      counter.WaitFor(stopAt);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      counter.stop.store(true);
    });
    const RunResult result = ConvertFrmToAvi(RawJob(source, dir.Path("out.avi")), counter);
    stopper.join();
    runEnded.set_value();
    writer.join();
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.failures.empty());
    if (stopAt == 0) {
      EXPECT_TRUE(result.outputs.empty());
      EXPECT_EQ(dir.Files(), std::vector<std::string>{"arriving.frm"});
      continue;
    }
    ASSERT_EQ(result.outputs.size(), 1u);
    const std::optional<AviContent> avi = ReadAvi(dir.Path("out-0.avi"));
    ASSERT_TRUE(avi);
    EXPECT_EQ(avi->frames.size(), 3u);
  }
}

TEST(FrmStreamToAvi, AFollowedFileThatBecomesShorterFailsTheRun) {
  TempDir dir;
  const std::string source = dir.Path("arriving.frm");
  const FrmRecord record = Record(8, 4, 0);
  WriteBytes(source, FrmBytes({record, record, record}));
  FrameCounter counter;
  // Cut to one record once the three are written into the AVI.
  std::thread cutter([&] {
    counter.WaitFor(3);
    fs::resize_file(source, FrmBytes({record}).size());
  });
  FrmToAviJob job = RawJob(source, dir.Path("out.avi"));
  job.follow = std::chrono::milliseconds(60000);
  const RunResult result = ConvertFrmToAvi(job, counter);
  cutter.join();
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].what, RunMessage::kFrmFormat);
  EXPECT_NE(result.failures[0].cause.find("changed while it was read"), std::string::npos);
  // The frames before stay in a valid file.
  ASSERT_EQ(result.outputs.size(), 1u);
  EXPECT_EQ(result.outputs[0].frames, 3u);
  const std::optional<AviContent> avi = ReadAvi(dir.Path("out-0.avi"));
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->frames.size(), 3u);
}

TEST(FrmStreamToAvi, OneOpenDmlFileTakesItsPartsAsTheBytesCome) {
  TempDir dir;
  std::vector<FrmRecord> records;
  for (int k = 0; k < 60; ++k) records.push_back(Record(32, 8, static_cast<uint8_t>(k), k));
  records[30].header.frameNumber = 40;  // a gap amid the parts
  for (int k = 31; k < 60; ++k) records[k].header.frameNumber = 41 + k - 31;
  const std::vector<uint8_t> bytes = FrmBytes(records);
  WriteBytes(dir.Path("cap.frm"), bytes);
  // Parts of 4 KiB: several AVIX parts in a file of a few dozen KiB.
  const auto openDml = [](FrmToAviJob job) {
    job.openDml = true;
    job.riffPartBytes = 4096;
    return job;
  };
  RecordingStatus fromFile;
  const RunResult whole =
      ConvertFrmToAvi(openDml(RawJob(dir.Path("cap.frm"), dir.Path("file.avi"))), fromFile);
  ASSERT_TRUE(whole.Finished());
  const std::string source = dir.Path("arriving.frm");
  ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(source.c_str(), O_WRONLY);
    WriteInPieces(fd, bytes, std::chrono::milliseconds(0));
    ::close(fd);
  });
  RecordingStatus status;
  const RunResult streamed = ConvertFrmToAvi(openDml(RawJob(source, dir.Path("out.avi"))), status);
  writer.join();
  ASSERT_TRUE(streamed.Finished());
  ASSERT_EQ(streamed.outputs.size(), 1u);
  EXPECT_EQ(streamed.outputs[0].path, dir.Path("out.avi"));
  // 60 pictures and the 10 empty chunks of the gap.
  EXPECT_EQ(streamed.outputs[0].frames, 70u);
  EXPECT_EQ(ReadBytes(dir.Path("out.avi")), ReadBytes(dir.Path("file.avi")));
  const std::optional<AviContent> avi = ReadAvi(dir.Path("out.avi"));
  ASSERT_TRUE(avi);
  EXPECT_EQ(avi->frames.size(), 70u);
  // ffprobe reads every picture; the empty chunks are no packets to it.
  if (HaveProgram("ffprobe")) {
    EXPECT_EQ(RunCommand("ffprobe -v warning -count_packets -show_entries stream=nb_read_packets "
                         "-of csv=p=0 " +
                         Quote(dir.Path("out.avi")) + " 2>&1"),
              "60\n");
  }
}
