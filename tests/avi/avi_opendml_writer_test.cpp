// OpenDML files as the writer lays them out: with a small part size a file
// of a few hundred KiB holds several RIFF parts, each 'movi' list ends with
// its standard index, the super index names them all and 'dmlh' counts
// every frame. Our reader and ffmpeg read every frame back, ffmpeg seeks
// into the last part, and a pipe gets the bytes of the file written in place.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "frame/byte_order.h"
#include "platform/avi/avi_headers.h"
#include "platform/avi/avi_reader.h"
#include "platform/avi/avi_writer.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/avi/avi_test_support.h"
#include "tests/support/child_memory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;  // shadow memory and quarantine
#else
constexpr bool kMeasuresMemory = true;
#endif

constexpr uint64_t kPartBytes = 64 * 1024;
constexpr int kWidth = 40;
constexpr int kHeight = 25;  // 3,000-byte frames
constexpr uint32_t kFrames = 100;

uint32_t FourCcAt(const std::vector<uint8_t>& bytes, uint64_t at) { return LoadLe32(&bytes[at]); }

// What the top of the file holds: each RIFF part and its 'movi' list.
struct RiffPart {
  uint64_t offset = 0;  // of 'RIFF'
  uint32_t type = 0;
  uint64_t end = 0;
  uint64_t moviType = 0;  // of the 'movi' list type
  uint64_t moviEnd = 0;
};

// The RIFF parts in order, or none where a size leads past the file.
std::vector<RiffPart> PartsOf(const std::vector<uint8_t>& bytes) {
  std::vector<RiffPart> parts;
  for (uint64_t at = 0; at + 12 <= bytes.size();) {
    RiffPart part;
    part.offset = at;
    part.type = FourCcAt(bytes, at + 8);
    part.end = at + 8 + LoadLe32(&bytes[at + 4]);
    if (FourCcAt(bytes, at) != kFourCcRiff || part.end > bytes.size()) return {};
    for (uint64_t inner = at + 12; inner + 8 <= part.end;) {
      const uint64_t size = LoadLe32(&bytes[inner + 4]);
      if (FourCcAt(bytes, inner) == kFourCcList && FourCcAt(bytes, inner + 8) == kFourCcMovieList) {
        part.moviType = inner + 8;
        part.moviEnd = inner + 8 + size;
      }
      inner += 8 + size + size % 2;
    }
    parts.push_back(part);
    at = part.end;
  }
  return parts;
}

// Where `id` first lies in bytes [from, to): its chunk header.
std::optional<uint64_t> Find(const std::vector<uint8_t>& bytes, uint32_t id, uint64_t from,
                             uint64_t to) {
  for (uint64_t at = from; at + 4 <= to; ++at) {
    if (FourCcAt(bytes, at) == id) return at;
  }
  return std::nullopt;
}

class AviOpenDmlWriter : public AviTempDir {
 protected:
  // The frames, each with its own pattern; `sizes` (when given) cuts each
  // frame to its size.
  void MakeFrames(uint32_t count, const std::vector<uint32_t>& sizes = {}) {
    frames.clear();
    for (uint32_t i = 0; i < count; ++i) {
      frames.push_back(PatternFrame24(kWidth, kHeight, i));
      if (!sizes.empty()) frames.back().resize(sizes[i % sizes.size()]);
    }
  }

  // Writes the frames as an OpenDML file of `partBytes` parts, onto a pipe
  // when `streamed`; gives the bytes written.
  std::vector<uint8_t> Write(bool streamed, uint64_t partBytes, int width = kWidth,
                             int height = kHeight) {
    int pipe[2] = {-1, -1};
    std::unique_ptr<AviWriter> writer;
    if (streamed) {
      EXPECT_EQ(::pipe(pipe), 0);
      const int output = ::dup(STDOUT_FILENO);
      ::dup2(pipe[1], STDOUT_FILENO);
      writer = AviWriter::CreateStreamed();
      ::dup2(output, STDOUT_FILENO);
      ::close(output);
      ::close(pipe[1]);
    } else {
      writer = AviWriter::Create(path.c_str());
    }
    EXPECT_TRUE(writer);
    std::vector<uint8_t> received;
    std::thread drain;
    if (streamed) {
      drain = std::thread([&] {
        uint8_t buffer[4096];
        for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
          received.insert(received.end(), buffer, buffer + got);
        }
      });
    }
    EXPECT_TRUE(writer->UseOpenDml(partBytes));
    AviStreamHeader header;
    header.fccType = streamtypeVIDEO;
    header.fccHandler = MakeFourCc('D', 'I', 'B', ' ');
    header.scale = 1;
    header.rate = 25;
    header.length = static_cast<uint32_t>(frames.size());
    EXPECT_TRUE(writer->AddStream(header, "video"));
    const auto empty = static_cast<uint32_t>(
        std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.empty(); }));
    if (streamed && empty > 0) EXPECT_TRUE(writer->AnnounceEmptyFrames(empty));
    BITMAPINFOHEADER format = Format24(width, height);
    format.biSizeImage = static_cast<uint32_t>(Bitmap24Stride(width) * height);
    EXPECT_TRUE(writer->SetFormat({reinterpret_cast<const uint8_t*>(&format), sizeof format}));
    for (const std::vector<uint8_t>& frame : frames) {
      EXPECT_TRUE(writer->WriteFrame(frame, AVIIF_KEYFRAME));
    }
    parts = writer->Parts();
    EXPECT_TRUE(writer->Finish());
    writer.reset();
    if (!streamed) return ReadBytes(path);
    drain.join();
    ::close(pipe[0]);
    return received;
  }

  // ffprobe's frame counts of the file, read from a pipe when `piped`, and
  // what it said besides.
  std::string ProbedFrames(bool piped, std::string* errors) {
    std::string output;
    Run(std::string(piped ? "cat " + Quote(path) + " | " : "") +
            "ffprobe -v warning -select_streams v:0 -count_frames -show_entries "
            "stream=nb_frames,nb_read_frames -of csv=p=0 " +
            (piped ? std::string("-") : Quote(path)),
        &output, errors);
    return output;
  }

  const std::string path = PathOf("odml.avi");
  std::vector<std::vector<uint8_t>> frames;
  std::size_t parts = 0;
};

TEST_F(AviOpenDmlWriter, PartsCarryTheirIndexesAndTheSuperIndexNamesThemAll) {
  MakeFrames(kFrames);
  const std::vector<uint8_t> bytes = Write(false, kPartBytes);
  const std::vector<RiffPart> found = PartsOf(bytes);
  ASSERT_GE(found.size(), 4u);
  EXPECT_EQ(found.size(), parts);
  EXPECT_EQ(found.back().end, bytes.size());

  // The super index in the stream list, one entry a part.
  const auto indx = Find(bytes, kFourCcSuperIndex, 12, found[0].moviType);
  ASSERT_TRUE(indx);
  const uint8_t* super = &bytes[*indx + 8];
  EXPECT_EQ(LoadLe16(super), 4);
  EXPECT_EQ(super[3], 0);  // an index of indexes
  ASSERT_EQ(LoadLe32(super + 4), found.size());
  EXPECT_EQ(LoadLe32(super + 8), MakeFourCc('0', '0', 'd', 'b'));

  uint32_t frame = 0;
  for (std::size_t p = 0; p < found.size(); ++p) {
    SCOPED_TRACE(p);
    const RiffPart& part = found[p];
    EXPECT_EQ(part.type, p == 0 ? kFourCcAvi : kFourCcAviExtension);
    EXPECT_LE(part.end - part.offset, kPartBytes);
    ASSERT_NE(part.moviType, 0u);
    // The standard index closes the part's 'movi' list.
    const uint8_t* entry = super + 24 + 16 * p;
    const uint64_t ix = LoadLe64(entry);
    const uint32_t ixSize = LoadLe32(entry + 8);
    const uint32_t duration = LoadLe32(entry + 12);
    ASSERT_GT(ix, part.moviType);
    ASSERT_EQ(ix + ixSize, part.moviEnd);
    ASSERT_EQ(FourCcAt(bytes, ix), MakeFourCc('i', 'x', '0', '0'));
    const uint8_t* standard = &bytes[ix + 8];
    EXPECT_EQ(LoadLe16(standard), 2);
    EXPECT_EQ(standard[3], 1);  // an index of chunks
    ASSERT_EQ(LoadLe32(standard + 4), duration);
    EXPECT_EQ(ixSize, 8 + 24 + 8 * duration);
    const uint64_t base = LoadLe64(standard + 12);
    for (uint32_t i = 0; i < duration; ++i, ++frame) {
      const uint64_t data = base + LoadLe32(standard + 24 + 8 * i);
      const uint32_t size = LoadLe32(standard + 28 + 8 * i);
      ASSERT_LT(frame, frames.size());
      ASSERT_EQ(size, frames[frame].size()) << frame;  // a key frame: the top bit clear
      ASSERT_EQ(FourCcAt(bytes, data - 8), MakeFourCc('0', '0', 'd', 'b'));
      ASSERT_EQ(std::memcmp(&bytes[data], frames[frame].data(), size), 0) << frame;
    }
    // The first part alone keeps an idx1, of its own frames.
    const auto idx1 = Find(bytes, kFourCcLegacyIndex, part.moviEnd, part.end);
    EXPECT_EQ(idx1.has_value(), p == 0);
    if (p == 0 && idx1) {
      EXPECT_EQ(LoadLe32(&bytes[*idx1 + 4]), 16 * duration);
      const auto main = ParseMainHeader(std::span(bytes).subspan(32));
      ASSERT_TRUE(main);
      EXPECT_EQ(main->totalFrames, duration);
    }
  }
  EXPECT_EQ(frame, kFrames);
  const auto dmlh = Find(bytes, MakeFourCc('d', 'm', 'l', 'h'), 12, found[0].moviType);
  ASSERT_TRUE(dmlh);
  EXPECT_EQ(LoadLe32(&bytes[*dmlh + 8]), kFrames);

  auto reader = AviReader::Open(path.c_str(), {});
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->IndexKind(0), AviIndexKind::kOpenDml);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.info.dwLength, kFrames);
  EXPECT_EQ(back.frames, frames);
}

TEST_F(AviOpenDmlWriter, FfmpegCountsEveryFrameAndSeeksIntoTheLastPart) {
  MakeFrames(kFrames);
  Write(false, kPartBytes);
  ASSERT_GE(parts, 4u);
  std::string errors;
  EXPECT_EQ(ProbedFrames(false, &errors), "100,100\n");
  EXPECT_EQ(errors, "");
  // Frame 97 shows from 3.88 s at 25 frames a second, in the last part.
  std::string output;
  ASSERT_EQ(Run("ffmpeg -v warning -nostdin -ss 3.88 -i " + Quote(path) +
                    " -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
                &output, &errors),
            0);
  EXPECT_EQ(errors, "");
  const std::vector<uint8_t> wanted = ToTopDownTight(frames[97], kWidth, kHeight);
  EXPECT_TRUE(output == std::string(wanted.begin(), wanted.end()));
}

TEST_F(AviOpenDmlWriter, APipeGetsTheBytesOfTheFileWrittenInPlace) {
  MakeFrames(kFrames);
  const std::vector<uint8_t> inPlace = Write(false, kPartBytes);
  const std::vector<uint8_t> streamed = Write(true, kPartBytes);
  EXPECT_TRUE(streamed == inPlace);
  const std::vector<RiffPart> found = PartsOf(streamed);
  ASSERT_GE(found.size(), 4u);
  EXPECT_EQ(found.size(), parts);
  EXPECT_EQ(found.back().end, streamed.size());
  for (const RiffPart& part : found) EXPECT_LE(part.end - part.offset, kPartBytes);
  WriteBytes(path, streamed);
  auto reader = AviReader::Open(path.c_str(), {});
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->IndexKind(0), AviIndexKind::kOpenDml);
  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.frames, frames);
  std::string errors;
  EXPECT_EQ(ProbedFrames(true, &errors), "100,100\n");
  EXPECT_EQ(errors, "");
}

TEST_F(AviOpenDmlWriter, EmptyChunksOnAPipeLeaveTheirPlaceInThePartsAsJunk) {
  MakeFrames(kFrames);
  for (uint32_t i : {1u, 2u, 30u, 61u, 62u, 63u, 99u}) frames[i].clear();
  const std::vector<uint8_t> streamed = Write(true, kPartBytes);
  ASSERT_GE(parts, 4u);
  const std::vector<RiffPart> found = PartsOf(streamed);
  ASSERT_EQ(found.size(), parts);
  EXPECT_EQ(found.back().end, streamed.size());
  WriteBytes(path, streamed);
  auto reader = AviReader::Open(path.c_str(), {});
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->IndexKind(0), AviIndexKind::kOpenDml);
  const AviStreamIndex& index = (*reader)->Index(0);
  ASSERT_EQ(index.size(), kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    // An empty chunk shows the frame before.
    uint32_t shown = i;
    while (frames[shown].empty()) --shown;
    ASSERT_EQ(index[i].size, frames[shown].size()) << i;
  }
  // ffmpeg decodes no picture of an empty chunk: the 93 others.
  std::string errors;
  EXPECT_EQ(ProbedFrames(true, &errors), "100,93\n");
  EXPECT_EQ(errors, "");
}

TEST_F(AviOpenDmlWriter, FramesOfChangingSizesKeepTheirIndexPastTwoToTheSixteen) {
  // Empty chunks and chunks of one and two bytes by turns: every frame an
  // entry of its own.
  const uint32_t count = (uint32_t{1} << 16) + 100;
  MakeFrames(count, {0, 1, 2});
  Write(false, AviWriter::kRiffPartBytes, 1, 1);
  EXPECT_EQ(parts, 1u);
  auto reader = AviReader::Open(path.c_str(), {});
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->IndexKind(0), AviIndexKind::kOpenDml);
  const AviStreamIndex& index = (*reader)->Index(0);
  ASSERT_EQ(index.size(), count);
  // An empty chunk shows the frame before.
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(index[i].size, i % 3 == 0 && i > 0 ? 2 : i % 3) << i;
  }
  std::string errors;
  const std::string counted = ProbedFrames(false, &errors);
  EXPECT_TRUE(counted.starts_with(std::to_string(count) + ",")) << counted;
}

TEST_F(AviOpenDmlWriter, UnequalFramesPastAMillionTakeBoundedMemoryForTheirIndexes) {
  constexpr uint32_t kCount = uint32_t{1} << 22;  // 32 MiB of entries kept whole
  const torvex_test::ChildRun run = torvex_test::RunInChild([&] {
    auto writer = AviWriter::Create(path.c_str());
    AviStreamHeader header;
    header.fccType = streamtypeVIDEO;
    header.scale = 1;
    header.rate = 30;
    const BITMAPINFOHEADER format = Format24(1, 1);
    if (!writer || !writer->UseOpenDml() || !writer->AddStream(header, "") ||
        !writer->SetFormat({reinterpret_cast<const uint8_t*>(&format), sizeof format})) {
      return 1;
    }
    const uint8_t frame[2] = {1, 2};
    for (uint32_t i = 0; i < kCount; ++i) {
      if (!writer->WriteFrame({frame, i % 2 + 1}, AVIIF_KEYFRAME)) return 1;
    }
    return writer->Finish() && writer->Parts() == kCount / AviWriter::kMostPartFrames ? 0 : 1;
  });
  EXPECT_EQ(run.exitCode, 0);
  if (kMeasuresMemory) {
    EXPECT_LT(run.peakGrowth, 16 << 20);
  }
  auto reader = AviReader::Open(path.c_str(), {});
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->IndexKind(0), AviIndexKind::kOpenDml);
  const AviStreamIndex& index = (*reader)->Index(0);
  ASSERT_EQ(index.size(), kCount);
  for (uint32_t i = 0; i < kCount; i += 4099) ASSERT_EQ(index[i].size, i % 2 + 1) << i;
}

}  // namespace
