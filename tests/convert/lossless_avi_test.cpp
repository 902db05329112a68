// FRM to lossless AVI: every record's pixels, read back by ffmpeg in its
// native pixel format, are the record's bytes as the form stores them.

#include <gtest/gtest.h>

#include <random>

#include "convert/frm_to_avi.h"
#include "convert/lossless_form.h"
#include "frame/picture_type.h"
#include "frame/yuv422_layout.h"
#include "tests/convert/convert_test_support.h"

using namespace convert_test;

namespace {

// A record of `type` with random pixels (RAW-10/12 within their depth),
// a frame number, reserved fields and fill set.
FrmRecord RandomRecord(PictureType type, int32_t width, int32_t height, int32_t frameNumber,
                       std::mt19937& random) {
  // The form of a frame depends on both the header and the sample bits, so a test that needs a
  // certain form sets both through this helper. The generator is taken by reference: each call
  // moves it on, and records made one after another hold different pixels.
  FrmRecord record;
  const uint64_t bytes = FrmRowBytes(type, width) * static_cast<uint64_t>(height);
  // Pads the data up to a multiple of 64 bytes. The outer % 64 keeps an exact multiple from
  // gaining 64 more: 35 picture bytes get 29 of fill, 64 get none. The fill is 0xA5 rather than 0,
  // so fill that leaks into a frame shows up as wrong pixels.
  record.data.resize(bytes + (64 - bytes % 64) % 64, 0xA5);
  for (uint64_t i = 0; i < bytes; ++i) record.data[i] = static_cast<uint8_t>(random());
  if (type == PictureType::kRaw10 || type == PictureType::kRaw12) {
    const uint8_t high = type == PictureType::kRaw10 ? 0x03 : 0x0F;
    // Samples are big-endian words, so the even bytes are the high ones, and masking them caps a
    // sample at 0x3FF or 0xFFF. Without the mask HasBitsAboveDepth would find stray bits and the
    // record would get the 16-bit grey form instead of the one its type expects.
    for (uint64_t i = 0; i < bytes; i += 2) record.data[i] &= high;
  }
  FrmFrameHeader& header = record.header;
  header.width = width;
  header.height = height;
  header.bitDepth = FrmBitDepth(type);
  header.reserved0 = 7;
  header.reserved1 = -3;
  header.frameNumber = frameNumber;
  // The size counts the fill as well, so it exceeds the picture's own bytes unless those already
  // end on a multiple of 64.
  header.dataSize = static_cast<uint32_t>(record.data.size());
  header.pictureType = static_cast<int32_t>(type);
  header.reserved2[1] = 99;
  return record;
}

// `pixel` counts samples, not bytes. Sample 2 is read from bytes 4 and 5.
uint16_t BigEndianWord(const std::vector<uint8_t>& data, std::size_t pixel) {
  return static_cast<uint16_t>(data[2 * pixel] << 8 | data[2 * pixel + 1]);
}

// What ffmpeg's decode of the record's frame must be, written out from the
// forms' rules: top line first, in the pixel format the form names.
std::vector<uint8_t> ExpectedPixels(PictureType type, LosslessCoding coding, const FrmRecord& r) {
  const int32_t width = r.header.width;
  const int32_t height = r.header.height;
  const uint64_t rowBytes = FrmRowBytes(type, width);
  // Takes the rows alone and leaves the fill behind, so the result can be compared with a decode
  // that knows nothing of the padding.
  std::vector<uint8_t> picture(r.data.begin(),
                               r.data.begin() + static_cast<std::ptrdiff_t>(rowBytes * height));
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const bool ffv1 = coding == LosslessCoding::kFfv1;
  if (const std::optional<Yuv422Layout> layout = Yuv422LayoutOf(type)) {
    const bool vyuy = type == PictureType::kVyuy8 || type == PictureType::kVyuy16;
    if (!ffv1) {
      if (vyuy) {
        // Exchanges the first and third byte of each four: V Y U Y becomes U Y V Y, the order that
        // the UYVY tag of these files promises. Other 4:2:2 types pass through with their bytes as
        // stored.
        for (std::size_t g = 0; g < picture.size(); g += 4) std::swap(picture[g], picture[g + 2]);
      }
      return picture;
    }
    // yuv422p, a column wider at odd widths: the planes one after another.
    const std::size_t groups = rowBytes / 4;
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
    // Rows follow each other without a gap, so the groups of the whole picture can be walked in
    // one go. Each gives two luma samples and one of each chroma, picked by the offsets of the
    // type's layout.
    for (std::size_t g = 0; g < picture.size() / 4; ++g) {
      y.push_back(picture[4 * g + layout->y0]);
      y.push_back(picture[4 * g + layout->y1]);
      u.push_back(picture[4 * g + layout->u]);
      v.push_back(picture[4 * g + layout->v]);
    }
    // Holds when a row is a whole number of four-byte groups. At width 7 a row has 4 groups, which
    // makes 8 luma samples, one more than the record's width.
    EXPECT_EQ(y.size(), 2 * groups * static_cast<std::size_t>(height));
    y.insert(y.end(), u.begin(), u.end());
    y.insert(y.end(), v.begin(), v.end());
    return y;
  }
  std::vector<uint8_t> out;
  for (std::size_t p = 0; p < pixels; ++p) {
    switch (type) {
      case PictureType::kRaw8:
        out.push_back(picture[p]);
        break;
      case PictureType::kRgb565: {
        const uint16_t w = BigEndianWord(picture, p);
        // Splits the word into its top 5, middle 6 and low 5 bits. The top field is the blue one,
        // as the byte orders below show.
        const unsigned a = w >> 11;
        const unsigned b = (w >> 5) & 0x3F;
        const unsigned c = w & 0x1F;
        // Widening repeats a field's top bits below it, so that full scale stays full scale: 31
        // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. The fourth byte is the unused one
        // of bgr0.
        if (ffv1) {  // bgr0, widened
          out.insert(out.end(),
                     {static_cast<uint8_t>(a << 3 | a >> 2), static_cast<uint8_t>(b << 2 | b >> 4),
                      static_cast<uint8_t>(c << 3 | c >> 2), 0});
        } else {  // rgb565le: c as red, a as blue
          // The two outer fields change places and the low byte goes first. With a = 1, b = 0 and
          // c = 31 the word is 0xF801, written as 01 F8.
          const auto le = static_cast<uint16_t>(c << 11 | b << 5 | a);
          out.insert(out.end(), {static_cast<uint8_t>(le), static_cast<uint8_t>(le >> 8)});
        }
        break;
      }
      default: {  // RAW-10/12 as little-endian words
        // The word is copied whole, with no mask to the type's depth, so the same branch also
        // serves a record kept as 16-bit grey. A word stored as 0A BC goes out as BC 0A.
        const uint16_t w = BigEndianWord(picture, p);
        out.insert(out.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
        break;
      }
    }
  }
  return out;
}

// One type and coding with what ffprobe must report for it. The pixel format is also the one asked
// of the decode, so ffmpeg has no conversion to make before the comparison.
struct FormCase {
  PictureType type;
  LosslessCoding coding;
  // Compared with ffprobe's own spelling, which puts bytes that are not printable in brackets.
  const char* codecTag;
  const char* pixelFormat;
};

class LosslessAviTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so both programs are needed even by a test
    // of this fixture that calls neither.
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "no ffmpeg";
  }

  FrmToAviJob LosslessJob(const std::string& frm, const std::string& avi, LosslessCoding coding) {
    FrmToAviJob job = FrmJob(frm, avi);
    // With no type set on the job, the type in each record's header decides; the test with mixed
    // types in one source depends on this.
    job.pictureType.reset();
    job.lossless = coding;
    return job;
  }

  // ffprobe's tag, size, pixel format and frames decoded, and anything it
  // warns of as it reads and decodes them.
  std::string Probe(const std::string& avi) {
    // -count_frames makes ffprobe decode the stream, which is what fills in nb_read_frames. A good
    // file gives one line such as "Y800,6,2,gray,1". Warnings are merged into the same output, so
    // a single one breaks the exact comparison.
    return RunCommand(
        "ffprobe -v warning -count_frames -show_entries "
        "stream=codec_tag_string,width,height,pix_fmt,nb_read_frames -of csv=p=0 " +
        Quote(avi) + " 2>&1");
  }

  // ffmpeg's decode of every frame in `pixelFormat`.
  std::string Decoded(const std::string& avi, const std::string& pixelFormat) {
    // Error text lands among the pixel bytes and so fails the comparison. The string is binary and
    // may hold zero bytes: compare it as a std::string, not as a C string.
    return RunCommand("ffmpeg -v error -i " + Quote(avi) + " -f rawvideo -pix_fmt " + pixelFormat +
                      " - 2>&1");
  }

  TempDir dir;
  RecordingStatus status;
};

}  // namespace

TEST_F(LosslessAviTest, EveryTypeDecodesByFfmpegToTheRecordsPixels) {
  // RAW-10 and RAW-12 expect FFV1 even where uncompressed is asked for. The VYUY types expect
  // UYVY, since their bytes are rearranged on the way.
  const FormCase cases[] = {
      {PictureType::kUyvy8, LosslessCoding::kUncompressed, "UYVY", "uyvy422"},
      {PictureType::kUyvy16, LosslessCoding::kUncompressed, "UYVY", "uyvy422"},
      {PictureType::kYuy2_8, LosslessCoding::kUncompressed, "YUY2", "yuyv422"},
      {PictureType::kYuy2_16, LosslessCoding::kUncompressed, "YUY2", "yuyv422"},
      {PictureType::kYvyu8, LosslessCoding::kUncompressed, "YVYU", "yvyu422"},
      {PictureType::kVyuy8, LosslessCoding::kUncompressed, "UYVY", "uyvy422"},
      {PictureType::kVyuy16, LosslessCoding::kUncompressed, "UYVY", "uyvy422"},
      {PictureType::kRgb565, LosslessCoding::kUncompressed, "[3][0][0][0]", "rgb565le"},
      {PictureType::kRaw8, LosslessCoding::kUncompressed, "Y800", "gray"},
      {PictureType::kRaw10, LosslessCoding::kUncompressed, "FFV1", "gray10le"},
      {PictureType::kRaw12, LosslessCoding::kUncompressed, "FFV1", "gray12le"},
      {PictureType::kUyvy8, LosslessCoding::kFfv1, "FFV1", "yuv422p"},
      {PictureType::kYuy2_16, LosslessCoding::kFfv1, "FFV1", "yuv422p"},
      {PictureType::kYvyu8, LosslessCoding::kFfv1, "FFV1", "yuv422p"},
      {PictureType::kVyuy8, LosslessCoding::kFfv1, "FFV1", "yuv422p"},
      {PictureType::kRgb565, LosslessCoding::kFfv1, "FFV1", "bgr0"},
      {PictureType::kRaw8, LosslessCoding::kFfv1, "FFV1", "gray"},
      {PictureType::kRaw12, LosslessCoding::kFfv1, "FFV1", "gray12le"},
  };
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 random(20);
  for (const FormCase& c : cases) {
    const std::string name = std::string(*PictureTypeName(static_cast<int32_t>(c.type))) +
                             (c.coding == LosslessCoding::kFfv1 ? " ffv1" : "");
    // FFV1 cuts pictures past 352x288 into slices.
    std::vector<std::pair<int32_t, int32_t>> sizes = {{7, 5}, {12, 3}, {1, 2}};
    // The larger size goes to cases whose frames are FFV1 coded. RAW-12 is named apart because it
    // is coded that way under kUncompressed too.
    if (c.coding == LosslessCoding::kFfv1 || c.type == PictureType::kRaw12) {
      sizes.emplace_back(401, 290);
    }
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(name + " " + std::to_string(width) + "x" + std::to_string(height));
      // Frame numbers with a gap: each record is a frame still.
      std::vector<FrmRecord> records;
      // The numbers 12 to 16 are absent, yet ffprobe must count 3 frames: the gap is not filled
      // with repeated ones.
      for (const int32_t number : {10, 11, 17}) {
        records.push_back(RandomRecord(c.type, width, height, number, random));
      }
      const std::string frm = dir.Path("in.frm");
      const std::string avi = dir.Path("out.avi");
      WriteBytes(frm, FrmBytes(records));
      ASSERT_TRUE(ConvertFrmToAvi(LosslessJob(frm, avi, c.coding), status).Finished());

      // Planar 4:2:2 has one chroma sample for two columns, so FFV1 files of these types have an
      // even width: 7 becomes 8 and 401 becomes 402, while 12 stays. Uncompressed files keep the
      // record's width.
      const int32_t streamWidth =
          c.coding == LosslessCoding::kFfv1 && Yuv422LayoutOf(c.type) ? width + width % 2 : width;
      EXPECT_EQ(Probe(avi), std::string(c.codecTag) + "," + std::to_string(streamWidth) + "," +
                                std::to_string(height) + "," + c.pixelFormat + ",3\n");
      std::string expected;
      for (const FrmRecord& record : records) {
        const std::vector<uint8_t> pixels = ExpectedPixels(c.type, c.coding, record);
        expected.append(pixels.begin(), pixels.end());
      }
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole decoded pictures; the
      // trace above names the type and size instead.
      EXPECT_TRUE(Decoded(avi, c.pixelFormat) == expected);
    }
  }
  EXPECT_TRUE(status.Messages().empty());
}

TEST_F(LosslessAviTest, Rgb565ShowsTheColoursOfThe24BitConversion) {
  std::mt19937 random(565);
  const std::string frm = dir.Path("in.frm");
  WriteBytes(frm, FrmBytes({RandomRecord(PictureType::kRgb565, 9, 4, 0, random)}));
  // The reference is the same record converted without a lossless coding. A width of 9 gives rows
  // of 27 bytes at 24 bits and 18 at 16, neither a multiple of four, so row padding is exercised
  // as well.
  FrmToAviJob bitmap = FrmJob(frm, dir.Path("24.avi"));
  bitmap.pictureType.reset();
  ASSERT_TRUE(ConvertFrmToAvi(bitmap, status).Finished());
  for (const LosslessCoding coding : {LosslessCoding::kUncompressed, LosslessCoding::kFfv1}) {
    ASSERT_TRUE(ConvertFrmToAvi(LosslessJob(frm, dir.Path("l.avi"), coding), status).Finished());
    // Asking for bgr24 makes ffmpeg convert the lossless frames, so a swap of red and blue in
    // either form would show here.
    EXPECT_TRUE(Decoded(dir.Path("l.avi"), "bgr24") == Decoded(dir.Path("24.avi"), "bgr24"));
  }
}

TEST_F(LosslessAviTest, AMosaicKeepsItsOwnSamples) {
  std::mt19937 random(8);
  const FrmRecord record = RandomRecord(PictureType::kRaw8, 6, 4, 0, random);
  WriteBytes(dir.Path("in.frm"), FrmBytes({record}));
  FrmToAviJob job =
      LosslessJob(dir.Path("in.frm"), dir.Path("out.avi"), LosslessCoding::kUncompressed);
  // A demosaicing is set on the job, yet the file must hold the 6 x 4 = 24 raw samples unchanged,
  // and none of the fill behind them.
  job.mosaic = Demosaicing{BayerPattern::kRggb, DemosaicMethod::kMalvar};
  ASSERT_TRUE(ConvertFrmToAvi(job, status).Finished());
  EXPECT_TRUE(Decoded(dir.Path("out.avi"), "gray") ==
              std::string(record.data.begin(), record.data.begin() + 24));
}

TEST_F(LosslessAviTest, EachRunOfOneFormGetsANumberedFile) {
  std::mt19937 random(5);
  std::vector<FrmRecord> records = {
      RandomRecord(PictureType::kUyvy8, 8, 4, 0, random),
      RandomRecord(PictureType::kUyvy16, 8, 4, 1, random),  // the same bytes: the same form
      RandomRecord(PictureType::kVyuy8, 8, 4, 2, random),   // UYVY too, but rearranged
      RandomRecord(PictureType::kRaw8, 8, 4, 3, random),
      RandomRecord(PictureType::kRaw8, 6, 2, 4, random),
      RandomRecord(PictureType::kRaw12, 6, 2, 5, random),
      RandomRecord(PictureType::kRaw12, 6, 2, 6, random),
  };
  records.push_back(records.back());
  // Byte 4 is the high byte of the third sample, so this sets that sample's top bit. One such
  // sample is enough to move the record to gray16le, between neighbours that stay gray12le.
  records.back().data[4] |= 0x80;  // a sample above 12 bits: the whole words kept
  records.push_back(RandomRecord(PictureType::kRaw12, 6, 2, 8, random));
  records[3].header.pictureType = 57;  // no form: no frame, and no run broken
  // After the swap the 6 x 2 RAW-8 record is at index 3 and the one of type 57 at index 4. The
  // indices in the table below are those after the swap, and 4 is in none of its lists.
  std::swap(records[3], records[4]);
  WriteBytes(dir.Path("in.frm"), FrmBytes(records));
  ASSERT_TRUE(ConvertFrmToAvi(LosslessJob(dir.Path("in.frm"), dir.Path("cap.avi"),
                                          LosslessCoding::kUncompressed),
                              status)
                  .Finished());

  // The ffprobe line expected of one numbered file, and the records whose frames it holds, in
  // order.
  struct File {
    const char* probe;
    const char* pixelFormat;
    std::vector<std::size_t> records;
  } const files[] = {
      {"UYVY,8,4,uyvy422,2\n", "uyvy422", {0, 1}}, {"UYVY,8,4,uyvy422,1\n", "uyvy422", {2}},
      {"Y800,6,2,gray,1\n", "gray", {3}},          {"FFV1,6,2,gray12le,2\n", "gray12le", {5, 6}},
      {"FFV1,6,2,gray16le,1\n", "gray16le", {7}},  {"FFV1,6,2,gray12le,1\n", "gray12le", {8}},
  };
  // The first two files agree in tag, size and pixel format but are still separate, as only the
  // second has rearranged bytes. The last returns to the form of the fourth and gets a new file
  // instead of being appended to it.
  for (std::size_t n = 0; n < std::size(files); ++n) {
    SCOPED_TRACE(n);
    const std::string avi = dir.Path("cap-" + std::to_string(n) + ".avi");
    ASSERT_EQ(Probe(avi), files[n].probe);
    std::string expected;
    for (const std::size_t r : files[n].records) {
      const auto type = static_cast<PictureType>(records[r].header.pictureType);
      const std::vector<uint8_t> pixels =
          ExpectedPixels(type, LosslessCoding::kUncompressed, records[r]);
      expected.append(pixels.begin(), pixels.end());
    }
    EXPECT_TRUE(Decoded(avi, files[n].pixelFormat) == expected);
  }
  // Six runs give the numbers 0 to 5. Once the output is split, the name asked for is not used
  // itself.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("cap-6.avi")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("cap.avi")));
}

TEST_F(LosslessAviTest, StandardOutputTakesNoFfv1AndNoChangeOfForm) {
  std::mt19937 random(1);
  WriteBytes(dir.Path("one.frm"), FrmBytes({RandomRecord(PictureType::kRaw8, 4, 2, 0, random)}));
  WriteBytes(dir.Path("two.frm"), FrmBytes({RandomRecord(PictureType::kRaw8, 4, 2, 0, random),
                                            RandomRecord(PictureType::kYuy2_8, 4, 2, 1, random)}));
  struct Case {
    const char* source;
    LosslessCoding coding;
    const char* cause;
  } const cases[] = {
      {"one.frm", LosslessCoding::kFfv1,
       "FFV1 frames have their sizes only once encoded, and standard output needs every size "
       "before the frames"},
      {"two.frm", LosslessCoding::kUncompressed,
       "the frames change from Y800 4x2 to YUY2 4x2: each form needs an AVI file of its own, and "
       "standard output takes one"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so that the count of failures below is that of one conversion.
    RecordingStatus refused;
    FrmToAviJob job = LosslessJob(dir.Path(c.source), "-", c.coding);
    job.toStandardOutput = true;
    const RunResult result = ConvertFrmToAvi(job, refused);
    // Stops the test if there is no failure to look at, since the next line indexes the first one.
    ASSERT_EQ(refused.failures.size(), 1u) << c.source;
    EXPECT_EQ(refused.failures[0].cause, c.cause);
    EXPECT_TRUE(result.outputs.empty());
  }
}

TEST(LosslessForm, DeepGreyKeepsTheWholeWordOnlyWhenABitAboveTheDepthIsSet) {
  struct Case {
    PictureType type;
    // The third byte begins the second sample, where the cases differ: 0x03FF is the largest
    // 10-bit value and 0x0400 the first beyond it, just as 0x1000 is the first beyond 12 bits. In
    // the cut picture that sample has its high byte alone, which must still count.
    std::vector<uint8_t> picture;  // big-endian words
    LosslessPixels pixels;
  } const cases[] = {
      {PictureType::kRaw10, {0x00, 0x00, 0x03, 0xFF}, LosslessPixels::kFfv1Gray10},
      {PictureType::kRaw10, {0x00, 0x00, 0x04, 0x00}, LosslessPixels::kFfv1Gray16},
      {PictureType::kRaw12, {0x0F, 0xFF, 0x00, 0x00}, LosslessPixels::kFfv1Gray12},
      {PictureType::kRaw12, {0x00, 0x00, 0x10, 0x00}, LosslessPixels::kFfv1Gray16},
      {PictureType::kRaw12, {0x0F, 0xFF, 0x80}, LosslessPixels::kFfv1Gray16},  // cut short
  };
  for (const Case& c : cases) {
    const bool above = HasBitsAboveDepth(c.type, c.picture);
    // Both codings must lead to the same form for deep grey, so each case is checked under both.
    for (const LosslessCoding coding : {LosslessCoding::kUncompressed, LosslessCoding::kFfv1}) {
      const std::optional<LosslessForm> form =
          LosslessFormOf(static_cast<int32_t>(c.type), 2, 1, coding, above);
      ASSERT_TRUE(form);
      EXPECT_EQ(form->pixels, c.pixels) << static_cast<int>(c.type) << " " << int{c.picture[2]};
    }
  }
  // A type without a form and a picture without width both give an empty result, not a default
  // form.
  EXPECT_FALSE(LosslessFormOf(11, 2, 1, LosslessCoding::kUncompressed, false));
  EXPECT_FALSE(LosslessFormOf(0, 0, 1, LosslessCoding::kFfv1, false));
}
