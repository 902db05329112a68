// AVI to FRM from streams whose samples are those of the type written: the
// records hold the stream's own samples, not a colour conversion of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/avi_to_frm.h"
#include "frame/byte_order.h"
#include "frame/frm_picture_encode.h"
#include "platform/avi/riff_fourcc.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/avi_files.h"
#include "tests/support/avi_stream_format.h"

using namespace convert_test;

namespace {

// A stream's samples: each row as the stream stores it, top line first,
// and the FRM row each becomes.
struct Samples {
  // Filled by position in the helpers below, so the order of these members matters.
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> rows;     // of one frame
  std::vector<std::vector<uint8_t>> records;  // FRM rows, row 0 the top line
};

// A pure function of its arguments: the stream and the expected records agree without shared
// state, and rows or frames that change places are noticed. The product wraps in 32 bits, and the
// shift leaves 24, enough for the 16-bit samples. The sum inside the cast is plain int, so keep
// the arguments small; frames here are 0 and 1.
uint32_t Pseudo(int x, int row, int frame) {
  return static_cast<uint32_t>(x * 7919 + row * 104729 + frame * 1299709 + 17) * 2654435761u >> 8;
}

// 4:2:2 bytes in the stream's order; the FRM row holds the same bytes.
Samples Packed422(int width, int height, int frame) {
  Samples s{width, height, {}, {}};
  for (int row = 0; row < height; ++row) {
    // Two pixels share four bytes and an odd last column still takes a whole group: width 5 needs
    // 3 groups or 12 bytes, the same as width 6.
    std::vector<uint8_t> bytes((width + 1) / 2 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>(Pseudo(static_cast<int>(i), row, frame));
    }
    s.rows.push_back(bytes);
    s.records.push_back(bytes);
  }
  return s;
}

// Grey samples of `bits` (a byte each for 8, little-endian words else)
// into a RAW record of `depth`: big-endian words shifted to that depth.
Samples Grey(int width, int height, int frame, unsigned bits, unsigned depth) {
  Samples s{width, height, {}, {}};
  for (int row = 0; row < height; ++row) {
    std::vector<uint8_t> stored;
    std::vector<uint8_t> record;
    for (int x = 0; x < width; ++x) {
      // Cuts the value to the stream's depth. At 16 bits the mask is 0xFFFF.
      const uint32_t sample = Pseudo(x, row, frame) & ((1u << bits) - 1);
      // Eight-bit samples go into both rows as they are; `depth` plays no part here.
      if (bits == 8) {
        stored.push_back(static_cast<uint8_t>(sample));
        record.push_back(static_cast<uint8_t>(sample));
        continue;
      }
      stored.push_back(static_cast<uint8_t>(sample));
      stored.push_back(static_cast<uint8_t>(sample >> 8));
      // Deeper samples lose their low bits without rounding, and shallower ones are moved up with
      // zeros below. From 16 to 12 bits 0xABCD becomes 0xABC, stored as 0A BC; from 10 to 12 bits
      // 0x3FF becomes 0xFFC.
      const uint32_t word = bits >= depth ? sample >> (bits - depth) : sample << (depth - bits);
      record.push_back(static_cast<uint8_t>(word >> 8));
      record.push_back(static_cast<uint8_t>(word));
    }
    s.rows.push_back(stored);
    s.records.push_back(record);
  }
  return s;
}

// Every record's rows are the samples' FRM rows, top line first with the
// flip and last without; the fill follows.
void ExpectRecordsHoldSamples(const std::string& frm, const std::vector<Samples>& frames,
                              PictureType type, bool flip) {
  const std::vector<uint8_t> bytes = ReadBytes(frm);
  const std::vector<FrmFrameHeader> headers = FrmHeaders(bytes);
  // A failed ASSERT leaves this helper but not the test that called it, so a caller goes on to its
  // next flip setting. Here it guards the indexing of headers by frame.
  ASSERT_EQ(headers.size(), frames.size());
  std::size_t offset = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Samples& s = frames[f];
    EXPECT_EQ(headers[f].width, s.width);
    EXPECT_EQ(headers[f].height, s.height);
    EXPECT_EQ(headers[f].pictureType, static_cast<int32_t>(type));
    const uint8_t* data = bytes.data() + offset + kFrmHeaderSize;
    std::size_t at = 0;
    for (int row = 0; row < s.height; ++row) {
      // Without the flip the record begins with the bottom line: at height 5 its row 0 is compared
      // with row 4 of the samples.
      const std::vector<uint8_t>& want = s.records[flip ? row : s.height - 1 - row];
      ASSERT_EQ(std::vector<uint8_t>(data + at, data + at + want.size()), want)
          << "frame " << f << " row " << row;
      at += want.size();
    }
    // The size is rounded up to a multiple of 64: 70 bytes of samples give 133 / 64 * 64 = 128.
    // The next record is found from this size, so it has to include the fill.
    EXPECT_EQ(headers[f].dataSize, (at + 63) / 64 * 64);
    offset += kFrmHeaderSize + headers[f].dataSize;
  }
  // The records must account for the whole file, with nothing behind the last.
  EXPECT_EQ(offset, bytes.size());
}

class NativeSamplesTest : public testing::Test {
 protected:
  // Every job writes the same out.frm, so a result has to be read before the next conversion
  // replaces it.
  AviToFrmJob Job(const std::string& avi, PictureType type, bool flip) {
    AviToFrmJob job = AviJob(avi, dir.Path("out.frm"));
    job.pictureType = type;
    job.flipVertical = flip;
    // Asks for the stream's own samples where the type allows it; the last test clears this to get
    // the route through 24 bits.
    job.nativeSamples = true;
    return job;
  }

  TempDir dir;
  RecordingStatus status;
};

struct FfmpegCase {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
  const char* name;
  // Describes both the raw input and the encoded stream, so ffmpeg leaves the samples as they are.
  const char* pixelFormat;
  const char* codec;
  PictureType type;
  std::function<Samples(int frame)> samples;
};

// The gray16le entries have a stream deeper than the record: 16-bit samples are shifted down by 4
// for RAW-12 and by 6 for RAW-10.
const FfmpegCase kFfmpegCases[] = {
    {"uyvy", "uyvy422", "rawvideo", PictureType::kUyvy8, [](int f) { return Packed422(6, 5, f); }},
    {"yuyv", "yuyv422", "rawvideo", PictureType::kYuy2_8, [](int f) { return Packed422(6, 5, f); }},
    {"yvyu", "yvyu422", "rawvideo", PictureType::kYvyu8, [](int f) { return Packed422(6, 5, f); }},
    {"gray", "gray", "rawvideo", PictureType::kRaw8, [](int f) { return Grey(7, 5, f, 8, 8); }},
    {"ffv1_gray10le", "gray10le", "ffv1", PictureType::kRaw10,
     [](int f) { return Grey(7, 5, f, 10, 10); }},
    {"ffv1_gray12le", "gray12le", "ffv1", PictureType::kRaw12,
     [](int f) { return Grey(7, 5, f, 12, 12); }},
    {"ffv1_gray16le_into_raw12", "gray16le", "ffv1", PictureType::kRaw12,
     [](int f) { return Grey(7, 5, f, 16, 12); }},
    {"ffv1_gray16le_into_raw10", "gray16le", "ffv1", PictureType::kRaw10,
     [](int f) { return Grey(7, 5, f, 16, 10); }},
};

// Lets GoogleTest print a case by its name instead of as a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const FfmpegCase& c) { return out << c.name; }

class NativeSamplesFromFfmpeg : public NativeSamplesTest,
                                public testing::WithParamInterface<FfmpegCase> {};

TEST_P(NativeSamplesFromFfmpeg, RecordsHoldTheStreamsSamples) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const FfmpegCase& c = GetParam();
  std::vector<Samples> frames{c.samples(0), c.samples(1)};
  // Raw video has no headers: ffmpeg cuts the frames out by the size and pixel format on its
  // command line, so the rows must follow each other without padding.
  std::vector<uint8_t> raw;
  for (const Samples& s : frames) {
    for (const std::vector<uint8_t>& row : s.rows) raw.insert(raw.end(), row.begin(), row.end());
  }
  WriteBytes(dir.Path("in.raw"), raw);
  const std::string avi = dir.Path("in.avi");
  int exit = 0;
  // The first -pix_fmt stands before -i and describes the input; the second sets the format of the
  // output. With both the same no conversion comes between the samples and the stream.
  RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt " + std::string(c.pixelFormat) + " -s " +
                 std::to_string(frames[0].width) + "x" + std::to_string(frames[0].height) + " -i " +
                 Quote(dir.Path("in.raw")) + " -c:v " + c.codec + " -pix_fmt " + c.pixelFormat +
                 " " + Quote(avi) + " 2>&1",
             &exit);
  ASSERT_EQ(exit, 0);
  // One stream is converted in both directions, which tells a wrong line order from wrong samples.
  for (const bool flip : {true, false}) {
    SCOPED_TRACE(flip ? "flip" : "no flip");
    ASSERT_TRUE(ConvertAviToFrm(Job(avi, c.type, flip), status).Finished());
    ExpectRecordsHoldSamples(dir.Path("out.frm"), frames, c.type, flip);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, NativeSamplesFromFfmpeg, testing::ValuesIn(kFfmpegCases),
                         [](const testing::TestParamInfo<FfmpegCase>& info) {
                           return std::string(info.param.name);
                         });

// The codes read in our own code, written by our writer.
struct FourCcCase {
  const char* name;
  // Written as both the stream's handler and the format's compression.
  uint32_t code;
  uint16_t bitCount;
  PictureType type;
  std::function<Samples(int frame)> samples;
};

// The codes have four characters, so the short ones end in a space. Y10 into RAW-12 is the one
// case that moves samples up, by two bits; the Y16 and Y1_0_16 cases move them down. Width 5 is
// odd, so the VYUY rows also carry a last group that is only half used.
const FourCcCase kFourCcCases[] = {
    {"VYUY", MakeFourCc('V', 'Y', 'U', 'Y'), 16, PictureType::kVyuy8,
     [](int f) { return Packed422(5, 3, f); }},
    {"Y10", MakeFourCc('Y', '1', '0', ' '), 16, PictureType::kRaw10,
     [](int f) { return Grey(5, 3, f, 10, 10); }},
    {"Y10_into_raw12", MakeFourCc('Y', '1', '0', ' '), 16, PictureType::kRaw12,
     [](int f) { return Grey(5, 3, f, 10, 12); }},
    {"Y12", MakeFourCc('Y', '1', '2', ' '), 16, PictureType::kRaw12,
     [](int f) { return Grey(5, 3, f, 12, 12); }},
    {"Y16", MakeFourCc('Y', '1', '6', ' '), 16, PictureType::kRaw12,
     [](int f) { return Grey(5, 3, f, 16, 12); }},
    {"Y1_0_16", MakeFourCc('Y', '1', '\0', '\x10'), 16, PictureType::kRaw10,
     [](int f) { return Grey(5, 3, f, 16, 10); }},
    {"BA81", MakeFourCc('B', 'A', '8', '1'), 8, PictureType::kRaw8,
     [](int f) { return Grey(5, 3, f, 8, 8); }},
    {"BG10", MakeFourCc('B', 'G', '1', '0'), 16, PictureType::kRaw10,
     [](int f) { return Grey(5, 3, f, 10, 10); }},
    {"RG12", MakeFourCc('R', 'G', '1', '2'), 16, PictureType::kRaw12,
     [](int f) { return Grey(5, 3, f, 12, 12); }},
};

std::ostream& operator<<(std::ostream& out, const FourCcCase& c) { return out << c.name; }

class NativeSamplesFromFourCc : public NativeSamplesTest,
                                public testing::WithParamInterface<FourCcCase> {};

TEST_P(NativeSamplesFromFourCc, RecordsHoldTheStreamsSamples) {
  const FourCcCase& c = GetParam();
  std::vector<Samples> frames{c.samples(0), c.samples(1)};
  std::vector<std::vector<uint8_t>> chunks;
  for (const Samples& s : frames) {
    chunks.emplace_back();
    // Rows are packed without padding even where their length is no multiple of four: a BA81 frame
    // of 5 x 3 is a chunk of 15 bytes.
    for (const std::vector<uint8_t>& row : s.rows) {
      chunks.back().insert(chunks.back().end(), row.begin(), row.end());
    }
  }
  AVISTREAMINFOA info = torvex_test::VideoStreamInfo(frames[0].width, frames[0].height, 25000);
  info.fccHandler = c.code;
  BITMAPINFOHEADER format = torvex_test::DibFormat(frames[0].width, frames[0].height, c.bitCount);
  format.biCompression = c.code;
  // The first chunk's size stands for both, as the frames have the same dimensions.
  format.biSizeImage = static_cast<uint32_t>(chunks[0].size());
  const std::string avi = dir.Path("in.avi");
  ASSERT_TRUE(torvex_test::WriteAvi(avi, info, format, chunks));
  for (const bool flip : {true, false}) {
    SCOPED_TRACE(flip ? "flip" : "no flip");
    ASSERT_TRUE(ConvertAviToFrm(Job(avi, c.type, flip), status).Finished());
    ExpectRecordsHoldSamples(dir.Path("out.frm"), frames, c.type, flip);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, NativeSamplesFromFourCc, testing::ValuesIn(kFourCcCases),
                         [](const testing::TestParamInfo<FourCcCase>& info) {
                           return std::string(info.param.name);
                         });

// A packed MIPI mosaic: four 10-bit samples in five bytes, their low bits
// in the fifth.
TEST_F(NativeSamplesTest, PackedMosaicIsUnpackedIntoRaw10) {
  constexpr int kWidth = 4;
  constexpr int kHeight = 2;
  // Provides the 10-bit samples to pack and, in its records, the rows expected after unpacking.
  const Samples grey = Grey(kWidth, kHeight, 0, 10, 10);
  std::vector<uint8_t> chunk;
  for (int row = 0; row < kHeight; ++row) {
    uint8_t low = 0;
    for (int x = 0; x < kWidth; ++x) {
      const unsigned sample = LoadLe16(&grey.rows[row][2 * x]);
      // The first four bytes carry the upper eight bits of a sample each, and the fifth gathers
      // the lower two, sample x at bit 2x. Samples 0x3FF, 0, 0 and 1 become FF 00 00 00 43. Width
      // 4 is exactly one such group, so `low` is written once a row.
      chunk.push_back(static_cast<uint8_t>(sample >> 2));
      low |= static_cast<uint8_t>((sample & 3) << (2 * x));
    }
    chunk.push_back(low);
  }
  const uint32_t code = MakeFourCc('p', 'B', 'A', 'A');
  AVISTREAMINFOA info = torvex_test::VideoStreamInfo(kWidth, kHeight, 25000);
  info.fccHandler = code;
  BITMAPINFOHEADER format = torvex_test::DibFormat(kWidth, kHeight, 10);
  format.biCompression = code;
  format.biSizeImage = static_cast<uint32_t>(chunk.size());
  const std::string avi = dir.Path("in.avi");
  ASSERT_TRUE(torvex_test::WriteAvi(avi, info, format, {chunk}));
  ASSERT_TRUE(ConvertAviToFrm(Job(avi, PictureType::kRaw10, true), status).Finished());
  ExpectRecordsHoldSamples(dir.Path("out.frm"), {grey}, PictureType::kRaw10, true);
}

// Another type than the stream's samples goes through the 24-bit picture,
// as does every stream for the dialog's run.
TEST_F(NativeSamplesTest, OtherTypesAndTheDialogsRunCodeFromTwentyFourBits) {
  // The 12-bit samples would fit RAW-12 directly, which makes a record coded from 24 bits easy to
  // tell from one that holds them.
  const Samples grey = Grey(5, 3, 0, 12, 12);
  std::vector<uint8_t> chunk;
  for (const std::vector<uint8_t>& row : grey.rows)
    chunk.insert(chunk.end(), row.begin(), row.end());
  const uint32_t code = MakeFourCc('Y', '1', '2', ' ');
  AVISTREAMINFOA info = torvex_test::VideoStreamInfo(5, 3, 25000);
  info.fccHandler = code;
  BITMAPINFOHEADER format = torvex_test::DibFormat(5, 3, 16);
  format.biCompression = code;
  format.biSizeImage = static_cast<uint32_t>(chunk.size());
  const std::string avi = dir.Path("in.avi");
  ASSERT_TRUE(torvex_test::WriteAvi(avi, info, format, {chunk}));

  // The luma of the 8-bit grey level, as the coding formulas give it.
  const auto luma = [&](int x) {
    // The shift by 4 takes the 12-bit sample to the 8-bit level of the 24-bit picture. Row 0 is
    // the top line, which comes first in the record because both jobs below use the flip.
    const auto level = static_cast<uint8_t>(LoadLe16(&grey.rows[0][2 * x]) >> 4);
    return RgbToYuv(level, level, level).y;
  };
  // RAW-12 from the 8-bit picture: its low four bits 0.
  AviToFrmJob dialog = Job(avi, PictureType::kRaw12, true);
  dialog.nativeSamples = false;
  ASSERT_TRUE(ConvertAviToFrm(dialog, status).Finished());
  const std::vector<uint8_t> coded = ReadBytes(dir.Path("out.frm"));
  for (int x = 0; x < 5; ++x) {
    // The record's big-endian word must be the 8-bit luma moved up by four: a luma of 0x7E is
    // expected as 0x07E0.
    EXPECT_EQ(coded[kFrmHeaderSize + 2 * x] << 8 | coded[kFrmHeaderSize + 2 * x + 1], luma(x) << 4)
        << x;
  }
  // RAW-8 is no type of these samples: from the 24-bit picture too.
  ASSERT_TRUE(ConvertAviToFrm(Job(avi, PictureType::kRaw8, true), status).Finished());
  const std::vector<uint8_t> grey8 = ReadBytes(dir.Path("out.frm"));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(grey8[kFrmHeaderSize + x], luma(x)) << x;
}

}  // namespace
