#include "convert/frames_in_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>

#include "convert/frm_to_avi.h"
#include "convert/worker_pool.h"
#include "frame/bayer_picture.h"
#include "platform/file/file.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/file_size_limit.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

// Large enough for several bands of the pool, and for frames put in place.
constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 720;
constexpr int32_t kNoDecoding = 99;

FrmRecord Record(int32_t type, int32_t width, int32_t height, std::size_t bytes, uint8_t first) {
  std::vector<uint8_t> samples(bytes);
  std::iota(samples.begin(), samples.end(), first);
  FrmRecord record = Raw8Record(width, height, samples);
  record.header.pictureType = type;
  return record;
}

// Pictures with and without decoding, one cut short and a change of size:
// black before the first decoded picture, the last one again after it, and
// black for a picture without decoding at a size other than the last.
std::vector<FrmRecord> MixedRecords() {
  const std::size_t whole = std::size_t{kWidth} * kHeight;
  return {
      Record(kNoDecoding, kWidth, kHeight, whole, 0),
      Record(2, kWidth, kHeight, whole, 1),
      Record(kNoDecoding, kWidth, kHeight, whole, 2),
      Record(2, 300, 200, 300 * 200, 3),
      Record(kNoDecoding, kWidth, kHeight, whole, 4),
      Record(kNoDecoding, 300, 200, 300 * 200, 5),
      Record(2, kWidth, kHeight, whole / 3, 6),
  };
}

// A folder on a file system where the run puts frames in place, if there is one.
std::optional<fs::path> InPlaceFolder() {
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm) || !FramesInPlacePay((shm / "probe.avi").string(), std::size_t{64} << 20)) return {};
  const fs::path folder = shm / ("torvex-" + std::to_string(getpid()) + "-" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

struct FolderGone {
  fs::path folder;
  ~FolderGone() { fs::remove_all(folder); }
};

}  // namespace

// The bitmaps decoded at take into a file, through its mapping or by writes
// at offsets, are the bitmaps that decoding ahead gives, byte for byte.
TEST(FramesInPlace, TheFileGetsTheBitmapsOfTheDecodingAhead) {
  const struct {
    bool flip;
    std::optional<PictureType> selected;
    std::optional<Demosaicing> mosaic;
    bool followSizes;
    bool writable;  // false: opened for writes only, which no mapping takes
  } cases[] = {
      {true, std::nullopt, std::nullopt, true, true},
      {false, std::nullopt, std::nullopt, true, true},
      {true, std::nullopt, std::nullopt, false, true},
      {true, PictureType::kRaw8, std::nullopt, true, true},
      {false, std::nullopt, Demosaicing{BayerPattern::kGrbg, DemosaicMethod::kBilinear}, true, true},
      {true, std::nullopt, std::nullopt, true, false},
  };
  TempDir dir;
  const std::string source = dir.Path("take.frm");
  WriteBytes(source, FrmBytes(MixedRecords()));
  WorkerPool pool(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flip " << c.flip << ", selected " << c.selected.has_value()
                                    << ", mosaic " << c.mosaic.has_value() << ", sizes followed "
                                    << c.followSizes << ", writable " << c.writable);
    const auto open = [&](CFile& frm) { ASSERT_TRUE(frm.Open(source, CFile::modeRead)); };
    std::vector<std::vector<uint8_t>> expected;
    {
      CFile frm;
      open(frm);
      FrmReadAhead ahead(frm, kWidth, kHeight, c.selected, c.mosaic, c.flip, std::nullopt, pool,
                         c.followSizes);
      while (ahead.Next() == FrmRecordKind::kPicture) {
        expected.emplace_back(ahead.Bitmap().begin(), ahead.Bitmap().end());
        EXPECT_EQ(ahead.BitmapBytes(), expected.back().size());
      }
    }
    const std::string destination = dir.Path("frames");
    fs::remove(destination);
    const int descriptor =
        ::open(destination.c_str(), (c.writable ? O_RDWR : O_WRONLY) | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    // Frames one after another from an offset within a page, as chunks lie.
    uint64_t offset = 4000;
    std::vector<std::pair<uint64_t, std::size_t>> placed;
    {
      CFile frm;
      open(frm);
      FrmReadAhead atTake(frm, kWidth, kHeight, c.selected, c.mosaic, c.flip, std::nullopt, pool,
                          c.followSizes, std::nullopt, FrmDecodeTime::kAtTake);
      FrameFiller filler(atTake);
      while (atTake.Next() == FrmRecordKind::kPicture) {
        EXPECT_TRUE(atTake.Bitmap().empty());
        ASSERT_EQ(filler.Fill(descriptor, offset), 0);
        placed.emplace_back(offset, atTake.BitmapBytes());
        offset += atTake.BitmapBytes() + 8;
      }
    }
    ::close(descriptor);
    const std::vector<uint8_t> file = ReadBytes(destination);
    ASSERT_EQ(placed.size(), expected.size());
    for (std::size_t frame = 0; frame < placed.size(); ++frame) {
      const auto [at, size] = placed[frame];
      ASSERT_LE(at + size, file.size());
      EXPECT_TRUE(std::equal(file.begin() + at, file.begin() + at + size, expected[frame].begin(),
                             expected[frame].end()))
          << "frame " << frame;
    }
  }
}

// A file that cannot grow by the frame fails it with the system's error;
// no access to a mapping past what the file holds ends the process.
TEST(FramesInPlace, AFileThatCannotGrowFailsTheFrameWithoutASignal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  const std::string source = dir.Path("take.frm");
  WriteBytes(source, FrmBytes(MixedRecords()));
  const std::string destination = dir.Path("frames");
  const auto fill = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = std::size_t{kWidth} * kHeight;
    const rlimit size{limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
    CFile frm;
    if (!frm.Open(source, CFile::modeRead)) std::exit(2);
    WorkerPool pool(3);
    FrmReadAhead records(frm, kWidth, kHeight, PictureType::kRaw8, std::nullopt, true,
                         std::nullopt, pool, false, std::nullopt, FrmDecodeTime::kAtTake);
    FrameFiller filler(records);
    const int descriptor = ::open(destination.c_str(), O_RDWR | O_CREAT, 0600);
    if (descriptor < 0 || records.Next() != FrmRecordKind::kPicture) std::exit(2);
    std::exit(filler.Fill(descriptor, 4000) == EFBIG ? 0 : 1);
  };
  EXPECT_EXIT(fill(), testing::ExitedWithCode(0), "");
}

// Where the run puts the frames in place, its files are those of the
// whole-frame writes, byte for byte: several sizes in files of their own,
// flipped and not.
TEST(FramesInPlace, ARunWritesTheFilesOfTheWholeFrameWrites) {
  const std::optional<fs::path> folder = InPlaceFolder();
  if (!folder) GTEST_SKIP() << "no tmpfs folder";
  const FolderGone gone{*folder};
  TempDir dir;
  const std::string source = dir.Path("take.frm");
  WriteBytes(source, FrmBytes(MixedRecords()));
  for (const bool flip : {true, false}) {
    SCOPED_TRACE(flip ? "flipped" : "not flipped");
    const fs::path whole = fs::path(dir.Path("whole")) / (flip ? "flipped" : "upright");
    const fs::path inPlace = *folder / (flip ? "flipped" : "upright");
    ASSERT_FALSE(FramesInPlacePay((whole / "take.avi").string(), std::size_t{64} << 20));
    for (const fs::path& to : {whole, inPlace}) {
      fs::create_directories(to);
      FrmToAviJob job = FrmJob(source, (to / "take.avi").string());
      job.pictureType.reset();
      job.flipVertical = flip;
      RecordingStatus status;
      ASSERT_TRUE(ConvertFrmToAvi(job, status).Finished());
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(whole)) {
      names.push_back(entry.path().filename().string());
    }
    // Files of each size.
    EXPECT_GE(names.size(), 3u);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(inPlace),
                                                     fs::directory_iterator())),
              names.size());
    for (const std::string& name : names) {
      EXPECT_EQ(ReadBytes((inPlace / name).string()), ReadBytes((whole / name).string())) << name;
    }
  }
}

// A file system that takes no more ends the file after the last whole
// frame, as the whole-frame writes do.
TEST(FramesInPlace, AFullFileSystemKeepsTheWholeFrames) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::optional<fs::path> folder = InPlaceFolder();
  if (!folder) GTEST_SKIP() << "no tmpfs folder";
  const FolderGone gone{*folder};
  TempDir dir;
  const std::string source = dir.Path("take.frm");
  std::vector<FrmRecord> records;
  const std::size_t picture = std::size_t{kWidth} * kHeight;
  for (uint8_t i = 0; i < 4; ++i) records.push_back(Record(2, kWidth, kHeight, picture, i));
  WriteBytes(source, FrmBytes(records));
  // The headers and two frames fit, a third does not.
  const rlim_t limit = 2 * (8 + 3 * picture) + 4096 + 1024;
  std::vector<std::vector<uint8_t>> files;
  for (const fs::path& destination : {fs::path(dir.Path("whole.avi")), *folder / "in-place.avi"}) {
    FrmToAviJob job = FrmJob(source, destination.string());
    job.pictureType = PictureType::kRaw8;
    RecordingStatus status;
    EXPECT_EXIT(torvex_test::ConvertWithFileSizeLimit(
                    limit,
                    [&] {
                      const bool finished = ConvertFrmToAvi(job, status).Finished();
                      return std::make_pair(finished, status.Messages());
                    }),
                testing::ExitedWithCode(1), "");
    const std::optional<AviContent> avi = ReadAvi(destination.string());
    ASSERT_TRUE(avi) << destination;
    EXPECT_EQ(avi->frames.size(), 2u) << destination;
    files.push_back(ReadBytes(destination.string()));
  }
  EXPECT_EQ(files[0], files[1]);
}
