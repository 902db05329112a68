// The viewer's logic over small captures: the record index and its marks,
// raw readout, histograms, waveforms, comparisons, PNG export and the first
// record the thumbnailer reads.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <chrono>
#include <map>
#include <thread>

#include "frame/frm_picture_decode.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell.h"
#include "tests/support/avi_files.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/comparison_scan.h"
#include "viewer/frame_comparison.h"
#include "viewer/frame_image.h"
#include "viewer/frame_read_ahead.h"
#include "viewer/frame_statistics.h"
#include "viewer/pixel_readout.h"

namespace {

using torvex_test::FrmBytes;
using torvex_test::FrmRecord;
using torvex_test::OpenWalked;
using torvex_test::PatternRecord;
using torvex_test::TempDir;
using torvex_test::WriteBytes;

// Gives the path back so that a test can write a file and open it in one expression. A name used
// twice in one directory means the same file, written anew.
std::string Written(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir.Path(name);
  WriteBytes(path, bytes);
  return path;
}

TEST(ViewerRecordIndex, MarksGapsSizeAndTypeChangesAndRecordsCutShort) {
  const TempDir dir;
  const std::vector<uint8_t> bytes = torvex_test::GappedCapture();
  auto capture = OpenWalked(Written(dir, "gapped.frm", bytes));
  ASSERT_TRUE(capture);
  ASSERT_EQ(capture->Count(), 7u);
  EXPECT_TRUE(capture->WalkFailure().empty());
  // Each entry compares a record with the one before it. Record 3 has a gap because its frame
  // number jumps from 12 to 15; records 4 to 6 each change the picture type, and record 6 also
  // ends before its data does.
  const std::vector<RecordMarks> wanted = {
      {}, {}, {}, {.gap = true}, {.sizeChange = true, .typeChange = true},
      {.typeChange = true}, {.typeChange = true, .cutShort = true}};
  uint64_t offset = 0;
  for (std::size_t r = 0; r < wanted.size(); ++r) {
    EXPECT_EQ(capture->Marks(r), wanted[r]) << "record " << r;
    const std::optional<IndexedRecord> record = capture->Record(r);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->offset, offset) << "record " << r;
    // The next record starts after the data size the header claims, not after the bytes held. The
    // two differ for the last record, which has no successor to check.
    offset += kFrmHeaderSize + record->header.dataSize;
  }
  EXPECT_EQ(capture->Record(6)->held, 10u);
  EXPECT_EQ(capture->FrameNumber(3), 15);
  EXPECT_EQ(capture->FindFrameNumber(15), 3u);
  // 13 falls into the gap between 12 and 15, so the search must not settle for a neighbour.
  EXPECT_EQ(capture->FindFrameNumber(13), std::nullopt);
  EXPECT_EQ(capture->MarkedRecords(10), (std::vector<std::size_t>{3, 4, 5, 6}));
  EXPECT_FALSE(capture->Record(7));
}

// The first half fills an index by hand with evenly spaced records and checks that they collapse
// into one run from which offset and frame number are still worked out. The second half opens real
// files whose end, or whole content, is missing.
TEST(ViewerRecordIndex, RegularRecordsShareOneRunAndAPieceOfAHeaderIsARecordCutShort) {
  FrmRecordIndex index;
  for (int32_t n = 0; n < 1000; ++n) {
    IndexedRecord record;
    record.offset = static_cast<uint64_t>(n) * (kFrmHeaderSize + 64);
    record.header.width = 8;
    record.header.dataSize = 64;
    record.header.frameNumber = 100 + n;
    record.headerBytes = kFrmHeaderSize;
    record.held = 64;
    index.Add(record);
  }
  EXPECT_EQ(index.Runs(), 1u);
  // Each record takes 40 header bytes and 64 data bytes, so record 999 starts at 999 * 104 =
  // 103896. Its frame number is 100 + 999 = 1099, and number 1050 leads back to record 950.
  EXPECT_EQ(index.At(999)->offset, 999u * 104);
  EXPECT_EQ(index.At(999)->header.frameNumber, 1099);
  EXPECT_EQ(index.FindFrameNumber(1050), 950u);

  const TempDir dir;
  std::vector<uint8_t> bytes = FrmBytes({PatternRecord(2, 4, 4, 0, 9)});
  // Seven bytes after a whole record are too few for a header. They still count as a record, so
  // the viewer can show that the file was cut, but loading it has to report a failure.
  bytes.resize(bytes.size() + 7, 1);
  auto capture = OpenWalked(Written(dir, "piece.frm", bytes));
  ASSERT_TRUE(capture);
  ASSERT_EQ(capture->Count(), 2u);
  EXPECT_TRUE(capture->Marks(1).cutShort);
  EXPECT_EQ(capture->Record(1)->headerBytes, 7u);
  EXPECT_FALSE(capture->Load(1, {}).failure.empty());

  auto empty = OpenWalked(Written(dir, "empty.frm", {}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Count(), 0u);
}

// The raw fields of pixel x of a file row, read independently of the view.
std::vector<RawField> Expected(int32_t type, const uint8_t* row, int32_t x) {
  // The byte order within a group of two pixels, with Z for the second pixel's luma. For type 4
  // and x = 3 the group starts at byte 4 and Z is at place 2, so Y comes from row[6], V from
  // row[5] and U from row[7].
  static const std::map<int32_t, std::string> orders = {
      {0, "UYVZ"}, {8, "UYVZ"}, {3, "YUZV"}, {10, "YUZV"}, {4, "YVZU"}, {5, "VYUZ"}, {9, "VYUZ"}};
  if (const auto order = orders.find(type); order != orders.end()) {
    const uint8_t* group = row + x / 2 * 4;
    const auto at = [&](char c) { return uint32_t{group[order->second.find(c)]}; };
    return {{"Y", at(x % 2 == 0 ? 'Y' : 'Z'), 8}, {"U", at('U'), 8}, {"V", at('V'), 8}};
  }
  if (type == 2) return {{"", row[x], 8}};
  // The two-byte types store the high byte first. The remainders below drop bits above the sample
  // depth: 0xF234 as a 10-bit sample is 0x234.
  const uint32_t word = row[2 * x] * 256u + row[2 * x + 1];
  if (type == 6) return {{"", word % 1024, 10}};
  if (type == 7) return {{"", word % 4096, 12}};
  // What is left is 5-6-5 colour: 0xF81F gives R 31, G 0 and B 31.
  return {{"R", word / 2048, 5}, {"G", word / 32 % 64, 6}, {"B", word % 32, 5}};
}

// Checks the readout against two sources: the raw fields against Expected, which works on the
// record's own bytes, and the colour against DecodeFrmPicture. Both vertical directions are tried
// for each type, as a wrong row would otherwise pass unseen in one of them.
TEST(ViewerReadout, GivesTheRecordsRawValuesAndTheConvertersBgrForEveryType) {
  const TempDir dir;
  constexpr int32_t kWidth = 6;
  constexpr int32_t kHeight = 3;
  for (int32_t type = 0; type <= 10; ++type) {
    const FrmRecord record = PatternRecord(type, kWidth, kHeight, 0, static_cast<uint8_t>(type));
    auto capture = OpenWalked(Written(dir, "t" + std::to_string(type) + ".frm", FrmBytes({record})));
    ASSERT_TRUE(capture);
    for (const bool flip : {true, false}) {
      DecodeChoice choice;
      choice.flipVertical = flip;
      const LoadedFrame frame = capture->Load(0, choice);
      ASSERT_TRUE(frame.failure.empty()) << frame.failure;
      std::vector<uint8_t> bitmap(Bitmap24Stride(kWidth) * kHeight);
      DecodeFrmPicture(type, kWidth, kHeight, record.data,
                       {bitmap.data(), kWidth, kHeight, Bitmap24Stride(kWidth)}, flip);
      const std::size_t rowBytes = FrmSourceRowBytes(type, kWidth);
      // The points take in even and odd columns, which use different luma bytes of a 4:2:2 group,
      // and the first, middle and last rows.
      for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {5, 2}, {3, 1}, {4, 2}}) {
        SCOPED_TRACE("type " + std::to_string(type) + " flip " + std::to_string(flip) + " at " +
                     std::to_string(x) + "," + std::to_string(y));
        const std::optional<PixelReadout> readout = ReadPixel(frame, x, y);
        ASSERT_TRUE(readout);
        // With flip, view row y is file row y. Without it the file is read from its end, so view
        // row 0 is file row 2 of the three.
        const int32_t fileRow = flip ? y : kHeight - 1 - y;
        EXPECT_EQ(readout->raw, Expected(type, record.data.data() + fileRow * rowBytes, x));
        // The bitmap is stored bottom row first, whichever way the file was read, so view row 0 is
        // its last row. Pixels are 3 bytes in the order blue, green, red.
        const uint8_t* bgr = bitmap.data() + (kHeight - 1 - y) * Bitmap24Stride(kWidth) + 3 * x;
        EXPECT_EQ(readout->blue, bgr[0]);
        EXPECT_EQ(readout->green, bgr[1]);
        EXPECT_EQ(readout->red, bgr[2]);
      }
      // A position outside the picture gives no readout at all, unlike a pixel whose bytes are
      // missing, which gives one without raw values.
      EXPECT_FALSE(ReadPixel(frame, kWidth, 0));
      EXPECT_FALSE(ReadPixel(frame, 0, -1));
    }
  }
}

TEST(ViewerReadout, RecordCutShortHasValuesOnlyWhereItsBytesAre) {
  const TempDir dir;
  auto capture = OpenWalked(Written(dir, "gapped.frm", torvex_test::GappedCapture()));
  ASSERT_TRUE(capture);
  const LoadedFrame frame = capture->Load(6, {});
  // Ten bytes are held and a row has 6, so pixel (3, 1) is byte 6 + 3 = 9, the last one present.
  // Its value is 7 + 333 % 256 = 84. The next pixel has no byte and reads as black.
  EXPECT_EQ(ReadPixel(frame, 3, 1)->raw, (std::vector<RawField>{{"", 7 + 37 * 9 % 256, 8}}));
  EXPECT_TRUE(ReadPixel(frame, 4, 1)->raw.empty());
  EXPECT_EQ(ReadPixel(frame, 4, 1)->blue, 0);
}

// Counts the fields pixel by pixel with Expected and wants the same numbers from HistogramOf.
// Values that do not occur must have a count of 0, so stray counts fail as well.
TEST(ViewerStatistics, HistogramCountsEqualACountOverTheRecord) {
  const TempDir dir;
  for (const int32_t type : {0, 4, 1, 2, 6, 7}) {
    SCOPED_TRACE("type " + std::to_string(type));
    const FrmRecord record = PatternRecord(type, 10, 7, 0, 3);
    auto capture = OpenWalked(Written(dir, "h.frm", FrmBytes({record})));
    ASSERT_TRUE(capture);
    const std::vector<HistogramChannel> histogram = HistogramOf(capture->Load(0, {}));
    std::map<std::string_view, std::map<uint32_t, uint64_t>> counted;
    for (int32_t y = 0; y < 7; ++y) {
      for (int32_t x = 0; x < 10; ++x) {
        for (const RawField& field : Expected(type, record.data.data() + y * FrmSourceRowBytes(type, 10), x)) {
          // Two pixels share one U and one V, so chroma is counted at even columns: a 10 x 7
          // picture gives 70 luma counts but 35 for U and for V.
          if ((field.name == "U" || field.name == "V") && x % 2 == 1) continue;
          ++counted[field.name][field.value];
        }
      }
    }
    ASSERT_EQ(histogram.size(), counted.size());
    for (const HistogramChannel& channel : histogram) {
      const std::map<uint32_t, uint64_t>& wanted = counted[channel.name];
      const unsigned bits = Expected(type, record.data.data(), 0)[0].bits;
      // The depth is taken from the first field, so the size is checked just for luma and the
      // unnamed grey channel. The colour channels of type 1 have differing depths, 5 and 6 bits.
      if (channel.name == "Y" || channel.name == "") {
        EXPECT_EQ(channel.counts.size(), 1u << bits);
      }
      for (std::size_t value = 0; value < channel.counts.size(); ++value) {
        const auto found = wanted.find(static_cast<uint32_t>(value));
        EXPECT_EQ(channel.counts[value], found == wanted.end() ? 0 : found->second)
            << channel.name << " " << value;
      }
    }
  }
}

TEST(ViewerStatistics, WaveformCountsEveryPixelsLumaInItsColumnBand) {
  const TempDir dir;
  // RAW-8 4x2: columns 0..3 hold 10, 20, 30, 40 in row 0 and 50 in row 1.
  const FrmRecord record = torvex_test::Raw8Record(4, 2, {10, 20, 30, 40, 50, 50, 50, 50});
  auto capture = OpenWalked(Written(dir, "w.frm", FrmBytes({record})));
  ASSERT_TRUE(capture);
  const Waveform waveform = WaveformOf(capture->Load(0, {}), 2);
  ASSERT_EQ(waveform.columns, 2u);
  // Two bands of 256 luma values, one after the other. Columns 0 and 1 fall in band 0 and columns
  // 2 and 3 in band 1, so luma 30 in column 2 is counted at 256 + 30 = 286. The second row adds 50
  // twice to each band.
  std::vector<uint32_t> wanted(512);
  wanted[10] = wanted[20] = 1;
  wanted[256 + 30] = wanted[256 + 40] = 1;
  wanted[50] = wanted[256 + 50] = 2;
  EXPECT_EQ(waveform.counts, wanted);
  // The raw Y of a 4:2:2 record, not the decoded pixel's luma.
  const FrmRecord yuv = PatternRecord(0, 2, 1, 0, 0);  // U 0, Y0 37, V 74, Y1 111
  auto yuvCapture = OpenWalked(Written(dir, "y.frm", FrmBytes({yuv})));
  const Waveform luma = WaveformOf(yuvCapture->Load(0, {}), 1);
  EXPECT_EQ(luma.counts[37], 1u);
  EXPECT_EQ(luma.counts[111], 1u);
}

TEST(ViewerComparison, AFileWithItselfIsEqualAndAChangedByteShowsAtItsFrame) {
  const TempDir dir;
  const std::vector<uint8_t> bytes = torvex_test::GappedCapture();
  std::vector<uint8_t> changed = bytes;
  // Record 2's first data byte, and the low bit of record 4's first RAW-10
  // sample, which its decoded grey does not show.
  const std::size_t record2 = 2 * (kFrmHeaderSize + 16) + kFrmHeaderSize;
  // The largest difference of 9 expected below holds as long as this sum does not wrap past 255.
  changed[record2] = static_cast<uint8_t>(changed[record2] + 9);
  const std::size_t record4 = 4 * (kFrmHeaderSize + 16) + kFrmHeaderSize;
  // Samples are stored high byte first, so the low bit is in the second byte. This is what makes
  // the test tell a comparison of raw samples from one of decoded pixels.
  changed[record4 + 1] ^= 1;
  auto a = OpenWalked(Written(dir, "a.frm", bytes));
  auto same = OpenWalked(Written(dir, "same.frm", bytes));
  auto b = OpenWalked(Written(dir, "b.frm", changed));
  ASSERT_TRUE(a && same && b);
  for (std::size_t r = 0; r < a->Count(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const LoadedFrame frameA = a->Load(r, {});
    const FrameComparison self = CompareFrames(frameA, same->Load(r, {}));
    EXPECT_FALSE(self.Differ());
    // Equal frames have a mean squared error of 0, for which the ratio has no finite value.
    EXPECT_TRUE(std::isinf(self.psnr));
    const FrameComparison other = CompareFrames(frameA, b->Load(r, {}));
    EXPECT_EQ(other.Differ(), r == 2 || r == 4);
    EXPECT_EQ(other.rawSamples, r != 6);  // record 6 is cut short
    if (r == 2) {
      EXPECT_EQ(other.largest, 9u);
    }
    if (r == 4) {
      EXPECT_EQ(other.largest, 1u);
      // One of 18 samples is off by 1, so the mean squared error is 1/18. Against the 10-bit peak
      // of 1023 that is 10 * log10(18 * 1023 * 1023), about 72.75 dB.
      EXPECT_NEAR(other.psnr, 10 * std::log10(18.0 * 1023 * 1023), 1e-9);
    }
  }
  // Another type or size: on the decoded pixels.
  const FrameComparison mixed = CompareFrames(a->Load(0, {}), a->Load(4, {}));
  EXPECT_FALSE(mixed.rawSamples);
  EXPECT_TRUE(mixed.sizesDiffer);
  const LoadedFrame difference = DifferenceOf(a->Load(2, {}), b->Load(2, {}));
  EXPECT_EQ(difference.width, 4);
  // The changed byte belongs to the first pixel, which must stand out, while the untouched last
  // pixel stays black.
  EXPECT_NE(ImageOf(difference).pixel(0, 0), QColor(0, 0, 0).rgb());
  EXPECT_EQ(ImageOf(difference).pixel(3, 1), QColor(0, 0, 0).rgb());
}

// The data of the PNG chunk `type`, and whether its CRC is right.
std::pair<QByteArray, bool> PngChunk(const QByteArray& png, const char* type) {
  // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, so 12 + length leads to the next. A type that is not found gives empty data and
  // false.
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(png.constData() + at);
    const uint32_t length = uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
    if (png.mid(at + 4, 4) == type) {
      const auto* end = p + 8 + length;
      const uint32_t crc = uint32_t{end[0]} << 24 | end[1] << 16 | end[2] << 8 | end[3];
      // A PNG chunk's CRC covers its type and data but not its length field, hence the start at p
      // + 4 and the 4 added bytes.
      return {png.mid(at + 8, length), crc == crc32(0, p + 4, length + 4)};
    }
    at += 12 + length;
  }
  return {};
}

// Follows 10-bit and 12-bit samples into a PNG and back. The file must name the true depth in its
// sBIT chunk, while the samples themselves are stretched to fill 16 bits.
TEST(ViewerPng, DeepGreyRecordsGiveSixteenBitPngsWithTheirSignificantBits) {
  const TempDir dir;
  for (const auto& [type, bits] : {std::pair{6, 10u}, {7, 12u}}) {
    FrmRecord record = PatternRecord(type, 3, 2, 0, 0);
    // Row 0: the largest value, 1 and a value with bits above the depth set.
    const std::vector<uint8_t> row0 = {0x0F, 0xFF, 0x00, 0x01, 0xF2, 0x34};
    std::copy(row0.begin(), row0.end(), record.data.begin());
    auto capture = OpenWalked(Written(dir, "d.frm", FrmBytes({record})));
    ASSERT_TRUE(capture);
    const QByteArray png = PngOf(capture->Load(0, {}));
    const auto [sbit, crcRight] = PngChunk(png, "sBIT");
    EXPECT_EQ(sbit, QByteArray(1, static_cast<char>(bits)));
    EXPECT_TRUE(crcRight);
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    // Must hold before the cast below, which reads the line as 16-bit samples.
    ASSERT_EQ(image.format(), QImage::Format_Grayscale16);
    const auto* line = reinterpret_cast<const uint16_t*>(image.constScanLine(0));
    const uint32_t top = (1u << bits) - 1;
    const uint32_t odd = 0xF234 & top;
    EXPECT_EQ(line[0], 0xFFFF);
    EXPECT_EQ(line[1], 1u << (16 - bits));
    // The sample is moved to the top and its own high bits fill the space below, so the largest
    // value becomes 0xFFFF. For 10 bits 0x234 gives 0x8D00 | 0x23 = 0x8D23, for 12 bits 0x2340 |
    // 0x2 = 0x2342. A sample of 1 has no high bits to repeat and is just shifted.
    EXPECT_EQ(line[2], (odd << (16 - bits) | odd >> (2 * bits - 16)));
  }
  auto colour = OpenWalked(Written(dir, "c.frm", FrmBytes({PatternRecord(0, 4, 2, 0, 5)})));
  const LoadedFrame frame = colour->Load(0, {});
  QImage image;
  ASSERT_TRUE(image.loadFromData(PngOf(frame), "PNG"));
  EXPECT_EQ(image.convertToFormat(QImage::Format_RGB888), ImageOf(frame));
  // Colour records carry no sBIT chunk, and the search then gives empty data.
  EXPECT_TRUE(PngChunk(PngOf(frame), "sBIT").first.isEmpty());
}

TEST(ViewerFirstRecord, ReadsOnlyTheFirstRecordWithinItsLimit) {
  const TempDir dir;
  const std::string path = Written(dir, "gapped.frm", torvex_test::GappedCapture());
  // The frame is returned by value and outlives the capture, which ends with this statement.
  const LoadedFrame first = torvex_test::OpenWalked(path)->Load(0, {});
  const LoadedFrame thumb = LoadFirstFrmRecord(path, 1 << 20);
  EXPECT_TRUE(thumb.failure.empty()) << thumb.failure;
  EXPECT_EQ(thumb.bgr, first.bgr);
  // A header claiming 30000 x 30000 is refused before anything is read.
  FrmRecord huge = PatternRecord(2, 4, 4, 0, 1);
  huge.header.width = huge.header.height = 30000;
  const LoadedFrame refused = LoadFirstFrmRecord(Written(dir, "huge.frm", FrmBytes({huge})), 1 << 20);
  EXPECT_FALSE(refused.failure.empty());
  EXPECT_TRUE(refused.bgr.empty());
  EXPECT_FALSE(LoadFirstFrmRecord(Written(dir, "short.frm", {1, 2, 3}), 1 << 20).failure.empty());
  // The pixels are left unset because just the sizes are looked at. 400 x 100 shrinks to 128 x 32
  // with its shape kept, and a picture already within 128 is not enlarged.
  const QImage fitted = ThumbnailOf(QImage(400, 100, QImage::Format_RGB888), 128);
  EXPECT_EQ(fitted.size(), QSize(128, 32));
  EXPECT_EQ(ThumbnailOf(QImage(40, 10, QImage::Format_RGB888), 128).size(), QSize(40, 10));
}

TEST(ViewerAvi, AnMjpegFileFromFfmpegShowsTheFramesTheConverterReads) {
  if (!torvex_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  const TempDir dir;
  const std::string path = dir.Path("clip.avi");
  int status = -1;
  torvex_test::RunCommand("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=64x48:rate=25 "
                          "-frames:v 6 -c:v mjpeg " + torvex_test::Quote(path), &status);
  ASSERT_EQ(status, 0);
  // A second reader supplies the expected frames, so the viewer's AVI path is not compared with
  // itself.
  const torvex_test::ReadBack back = torvex_test::ReadAvi(path);
  ASSERT_TRUE(back.ok);
  auto capture = OpenWalked(path);
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->Kind(), CaptureKind::kAvi);
  ASSERT_EQ(capture->Count(), back.frames.size());
  EXPECT_EQ(capture->Rate(), 25.0);
  EXPECT_EQ(capture->Codec(), "MJPG");
  // Out of order on purpose: a jump to the last frame, back to the first and on to the middle must
  // give the same pictures as reading in sequence.
  for (const std::size_t r : {std::size_t{5}, std::size_t{0}, std::size_t{3}}) {
    const LoadedFrame frame = capture->Load(r, {});
    ASSERT_TRUE(frame.failure.empty()) << frame.failure;
    EXPECT_EQ(frame.bgr, back.frames[r]) << "frame " << r;
    // Frames of a compressed video have colours but no raw record values to show.
    EXPECT_TRUE(ReadPixel(frame, 0, 0)->raw.empty());
  }
  std::string failure;
  EXPECT_FALSE(Capture::Open(dir.Path("missing.avi"), &failure));
  EXPECT_FALSE(failure.empty());
}

}  // namespace

namespace {

// Steps a clock through the capture, handing the last shown record back in at each tick, as
// PlayedRecord starts from it. At clocks 13 and 14, which have no frame, record 2 stays until 15
// brings record 3, and after 18 the last record stays.
TEST(ViewerPlay, HoldsAFrameAcrossAGapSoTimeIsReal) {
  const TempDir dir;
  auto capture = OpenWalked(Written(dir, "gapped.frm", torvex_test::GappedCapture()));
  ASSERT_TRUE(capture);
  // Frame numbers 10, 11, 12, 15, 16, 17, 18: ticks from 10 on.
  std::vector<std::size_t> shown;
  std::size_t record = 0;
  for (int64_t clock = 11; clock <= 19; ++clock) {
    record = PlayedRecord(*capture, record, clock);
    shown.push_back(record);
  }
  EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2, 2, 2, 3, 4, 5, 6, 6}));

  // Frame numbers going backwards: the next record at the next tick.
  std::vector<FrmRecord> records = {PatternRecord(2, 2, 2, 5, 0), PatternRecord(2, 2, 2, 1, 0),
                                    PatternRecord(2, 2, 2, 2, 0)};
  auto back = OpenWalked(Written(dir, "back.frm", FrmBytes(records)));
  // Record 1 has frame number 1, below the 5 of record 0. Waiting for its number to match the
  // clock would skip or stall, so one tick after 5 is enough to move on. From record 1 the clock
  // follows the new numbering, where 2 is record 2.
  EXPECT_EQ(PlayedRecord(*back, 0, 6), 1u);
  EXPECT_EQ(PlayedRecord(*back, 1, 2), 2u);
}

TEST(ViewerReadAhead, GivesTheFramesTheCaptureLoadsAndKeepsOnlyAFew) {
  const TempDir dir;
  std::vector<FrmRecord> records;
  for (int32_t n = 0; n < 40; ++n) records.push_back(PatternRecord(0, 16, 8, n, static_cast<uint8_t>(n)));
  const std::string path = Written(dir, "many.frm", FrmBytes(records));
  auto capture = OpenWalked(path);
  // A separate capture of the same file, so the expected frames do not pass through the object
  // under test.
  auto reference = OpenWalked(path);
  ASSERT_TRUE(capture && reference);
  // Declared after the capture, so it is destroyed before the capture it was built on.
  FrameReadAhead readAhead(*capture, 3);
  DecodeChoice flipped;
  flipped.flipVertical = false;
  // Steps forward, a jump, a step back, the last record and a fresh forward run. Asking for two
  // choices in turn also shows that a kept frame is not handed out for a different choice.
  for (const std::size_t r : {0, 1, 2, 3, 10, 9, 39, 20, 21, 22}) {
    for (const DecodeChoice& choice : {DecodeChoice{}, flipped}) {
      const std::shared_ptr<const LoadedFrame> frame = readAhead.Get(r, choice);
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->record, r);
      EXPECT_EQ(frame->bgr, reference->Load(r, choice).bgr) << "record " << r;
      EXPECT_LE(readAhead.Kept(), 5u);
    }
  }
}

}  // namespace

namespace {

TEST(ViewerComparisonScan, FindsEveryFrameThatDiffersOrHasNoPair) {
  const TempDir dir;
  const std::vector<uint8_t> bytes = torvex_test::GappedCapture();
  std::vector<uint8_t> changed = bytes;
  // Record 4 holds 36 data bytes instead of 16, so record 5 is reached by adding its size and not
  // by a plain multiple. The change is in the third data byte of record 5.
  changed[4 * (kFrmHeaderSize + 16) + kFrmHeaderSize + 36 + kFrmHeaderSize + 2] ^= 1;  // record 5
  // Without records 0 and 1: by position every record is another's.
  const std::vector<uint8_t> later(bytes.begin() + 2 * (kFrmHeaderSize + 16), bytes.end());
  const std::string path = Written(dir, "a.frm", bytes);
  struct Case {
    std::vector<uint8_t> other;
    Pairing pairing;
    std::vector<std::size_t> differing;
  };
  const std::vector<Case> cases = {
      {bytes, Pairing::kPosition, {}},
      {changed, Pairing::kPosition, {5}},
      {changed, Pairing::kFrameNumber, {5}},
      {later, Pairing::kFrameNumber, {0, 1}},
      {later, Pairing::kPosition, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case writes its own file. The results are read after Done gives true, as the scan goes
    // on while this thread sleeps.
    const ComparisonScan scan(path, Written(dir, "b" + std::to_string(i) + ".frm", cases[i].other),
                              cases[i].pairing, {});
    while (!scan.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Records without a partner count as compared too, so the total is 7 even against the file of
    // five.
    EXPECT_EQ(scan.Compared(), 7u) << "case " << i;
    EXPECT_EQ(scan.Differing(), cases[i].differing) << "case " << i;
  }
}

}  // namespace
