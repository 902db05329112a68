// Files the reader refuses say why: the open, the frame decoder and each
// frame keep a reason with the offset, the chunk, what was expected there
// and what was found.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/avi/avi_error_codes.h"
#include "platform/avi/avi_file_services.h"
#include "platform/avi/avi_read_failure.h"
#include "tests/avi/avi_test_support.h"

namespace {

// RIFF AVI bytes whose header list `fill` writes.
std::vector<uint8_t> WithHeaderList(const std::function<void(RiffBuilder&)>& fill) {
  // The RIFF header takes 12 bytes, so the 'hdrl' list starts at offset 12 and the first chunk
  // that `fill` writes at offset 24. The expected reasons below count on both.
  RiffBuilder riff;
  riff.BeginList("RIFF", "AVI ");
  riff.BeginList("LIST", "hdrl");
  fill(riff);
  riff.End();
  riff.BeginList("LIST", "movi");
  riff.End();
  riff.End();
  return riff.Data();
}

// The 12-byte header, the 8-byte chunk header and 4 bytes of data make 24 bytes, which is the end
// of the part that the 'no hdrl' reason names.
std::vector<uint8_t> RiffWithForm(const char* id, const char* form) {
  RiffBuilder riff;
  riff.BeginList(id, form);
  riff.Chunk("JUNK", std::vector<uint8_t>(4, 0));
  riff.End();
  return riff.Data();
}

// The stream header announces one frame and 'movi' holds one chunk of `frameSize` bytes. A 2x2
// picture at 24 bits has rows of 6 bytes padded to 8, so callers pass 16.
std::vector<uint8_t> OneVideoStream(const std::vector<uint8_t>& format, std::size_t frameSize) {
  std::vector<SketchStream> streams(1);
  streams[0].header = VideoHeader(1);
  streams[0].format = format;
  RiffBuilder riff;
  riff.BeginList("RIFF", "AVI ");
  AppendHeaderList(riff, streams);
  riff.BeginList("LIST", "movi");
  riff.Chunk("00db", std::vector<uint8_t>(frameSize, 7));
  riff.End();
  riff.End();
  return riff.Data();
}

class AviFailureReason : public AviTempDir {
 protected:
  // Opens `path` for reading; the status, with the reason given.
  AviStatus OpenFails(const std::string& path, std::string& reason) {
    // The reason is copied out whatever the status. An open that succeeds against expectation is
    // released here, so callers hold no file in either case.
    PAVIFILE file = nullptr;
    AviFailure failure;
    const AviStatus status = AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr, &failure);
    if (status == AVIERR_OK) AVIFileRelease(file);
    reason = failure.reason;
    return status;
  }
};

TEST_F(AviFailureReason, BrokenHeadersFailTheOpenWithWhereAndWhat) {
  // The serialized main header is 56 bytes long. Its first 20 fall short of the 40 the reader asks
  // for, as the 30 bytes of the stream header fall short of 48.
  const auto mainHeader = SerializeMainHeader(AviMainHeader{});
  const std::vector<uint8_t> mainBytes(mainHeader.begin(), mainHeader.end());
  const std::vector<uint8_t> shortMain(mainBytes.begin(), mainBytes.begin() + 20);
  const auto streamHeader = SerializeStreamHeader(VideoHeader(1));
  const std::vector<uint8_t> shortStream(streamHeader.begin(), streamHeader.begin() + 30);
  std::vector<uint8_t> cutHeaderList =
      WithHeaderList([&](RiffBuilder& riff) { riff.Chunk("avih", mainBytes); });
  // The whole list counts 68 bytes after its size field: 4 for 'hdrl', 8 for the chunk header and
  // 56 for 'avih'. They begin at offset 20, so a file of 40 bytes leaves 20 of them.
  cutHeaderList.resize(40);

  // Each reason is compared in full, so a change of wording or layout shows here. A form type with
  // an unprintable byte is given as a little-endian number: 'A' 0x41, 'V' 0x56, 0x01 and a blank
  // 0x20 read as 0x20015641. A dot is printable and stays text.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "offset 0, the file: expected a RIFF header of 12 bytes, found 0 bytes"},
      {"no RIFF", RiffWithForm("RIFX", "AVI "),
       "offset 0, the file: expected 'RIFF', found 'RIFX'"},
      {"wave", RiffWithForm("RIFF", "WAVE"),
       "offset 8, chunk 'RIFF': expected form type 'AVI ', found 'WAVE'"},
      {"form type with a dot", RiffWithForm("RIFF", "A.I "),
       "offset 8, chunk 'RIFF': expected form type 'AVI ', found 'A.I '"},
      {"form type with a control byte", RiffWithForm("RIFF", "AV\x01 "),
       "offset 8, chunk 'RIFF': expected form type 'AVI ', found 0x20015641"},
      {"form type with a byte above ASCII", RiffWithForm("RIFF", "AV\x80 "),
       "offset 8, chunk 'RIFF': expected form type 'AVI ', found 0x20805641"},
      {"no hdrl", RiffWithForm("RIFF", "AVI "),
       "offset 0, chunk 'RIFF': expected a list 'hdrl' with chunks, found none before the end of "
       "the part at 24"},
      {"cut hdrl", cutHeaderList,
       "offset 12, list 'hdrl': expected 68 bytes, found 20 before the end of its part"},
      {"no avih", WithHeaderList([](RiffBuilder& riff) { riff.Chunk("JUNK", {}); }),
       "offset 12, list 'hdrl': expected a chunk 'avih', found none"},
      {"short avih", WithHeaderList([&](RiffBuilder& riff) { riff.Chunk("avih", shortMain); }),
       "offset 24, chunk 'avih': expected at least 40 bytes, found 20 bytes"},
      {"strl without strh", WithHeaderList([&](RiffBuilder& riff) {
         // 'avih' fills offsets 24 to 88, 8 bytes of chunk header and 56 of data, so this 'strl'
         // list starts at 88.
         riff.Chunk("avih", mainBytes);
         riff.BeginList("LIST", "strl");
         riff.Chunk("strf", InfoHeaderBytes(2, 2, 24));
         riff.End();
       }),
       "offset 88, list 'strl' of stream 0: expected a chunk 'strh', found none"},
      {"short strh", WithHeaderList([&](RiffBuilder& riff) {
         // The list header at 88 takes 12 bytes, which puts 'strh' at 100.
         riff.Chunk("avih", mainBytes);
         riff.BeginList("LIST", "strl");
         riff.Chunk("strh", shortStream);
         riff.End();
       }),
       "offset 100, chunk 'strh': expected at least 48 bytes, found 30 bytes"},
  };
  const std::string path = PathOf("broken.avi");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.bytes);
    std::string reason;
    EXPECT_EQ(OpenFails(path, reason), kAviErrorBadFormat);
    EXPECT_EQ(reason, c.reason);
  }
}

TEST_F(AviFailureReason, FilesTheSystemDoesNotGiveFailTheOpenWithTheCause) {
  // The pipe has no writer. A plain blocking open for reading would wait for one, so the reader
  // has to refuse it without hanging the test.
  ASSERT_EQ(mkfifo(PathOf("pipe.avi").c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* found;
  } cases[] = {
      {PathOf("missing.avi"), "No such file or directory"},
      {dir_.Root().string(), "a directory"},
      {PathOf("pipe.avi"), "a pipe"},
      {"/dev/null", "a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    // These files give the file-open status, unlike the bad-format status of files whose bytes
    // could be read but are wrong.
    EXPECT_EQ(OpenFails(c.path, reason), kAviErrorFileOpen);
    EXPECT_EQ(reason, std::string("offset 0, the file: expected a regular file open for reading, "
                                  "found ") +
                          c.found);
  }
}

TEST_F(AviFailureReason, FrameDecoderAndFramesSayWhyTheyFail) {
  const std::string compressed = PathOf("compressed.avi");
  // The headers are sound, so this file opens. The code without a decoder matters only when frames
  // are asked for.
  WriteBytes(compressed,
             OneVideoStream(InfoHeaderBytes(2, 2, 24, MakeFourCc('Q', 'Z', 'Q', 'Z')), 16));
  const std::string plain = PathOf("plain.avi");
  WriteBytes(plain, OneVideoStream(InfoHeaderBytes(2, 2, 24), 16));

  for (const std::string& path : {compressed, plain}) {
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
    // The reason is kept where the failing call leaves something to ask: on the stream when no
    // decoder comes back, on the decoder when a single frame fails.
    if (path == compressed) {
      EXPECT_EQ(decoder, nullptr);
      EXPECT_EQ(AviStreamFailure(stream).reason, "codec 'QZQZ': no decoder");
    } else {
      ASSERT_NE(decoder, nullptr);
      // The stream has one frame starting at 0, so position 1 is the first one past its end.
      EXPECT_EQ(AVIStreamGetFrame(decoder, 1), nullptr);
      EXPECT_EQ(AviFrameFailure(decoder).reason, "position 1 outside the stream's 1 from 0");
      // The source shortened under the reader: the frame's bytes are gone.
      std::filesystem::resize_file(path, 100);
      // The headers ahead of 'movi' already take more than 100 bytes, so nothing of the frame is
      // left, though position 0 is still within the stream.
      EXPECT_EQ(AVIStreamGetFrame(decoder, 0), nullptr);
      const std::string& reason = AviFrameFailure(decoder).reason;
      // Only the end of the reason is compared; the place it names before that is left open.
      EXPECT_TRUE(reason.ends_with(
          ", chunk data: expected 16 bytes, found a file cut to 100 bytes since it opened"))
          << reason;
      AVIStreamGetFrameClose(decoder);
    }
    AVIStreamRelease(stream);
    AVIFileRelease(file);
  }
}

TEST_F(AviFailureReason, ADestinationInUseOrNoFileFailsTheCreateWithWhy) {
  const std::string path = PathOf("out.avi");
  PAVIFILE first = nullptr;
  // `first` stays open through the whole loop, which is what makes the first case a file in use.
  ASSERT_EQ(AVIFileOpenA(&first, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  ASSERT_EQ(mkfifo(PathOf("pipe.avi").c_str(), 0600), 0);
  // With a reader present, a writer could open the pipe at once, so the refusal must come from the
  // kind of file. O_NONBLOCK lets this open return although no writer exists.
  const int reader = open(PathOf("pipe.avi").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {path, "the file is in use: another conversion is writing it"},
      {PathOf("pipe.avi"), "not a regular file: a pipe, socket or device other than the null one"},
      {"/dev/zero", "not a regular file: a pipe, socket or device other than the null one"},
      {PathOf("no/such/folder.avi"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PAVIFILE second = nullptr;
    AviFailure failure;
    EXPECT_EQ(AVIFileOpenA(&second, c.path.c_str(), OF_CREATE | OF_WRITE, nullptr, &failure),
              kAviErrorFileOpen);
    EXPECT_EQ(failure.reason, c.reason);
  }
  close(reader);
  AVIFileRelease(first);
  // Once the first writer is released, the same path can be created again: the claim on it ends
  // with the file.
  PAVIFILE again = nullptr;
  EXPECT_EQ(AVIFileOpenA(&again, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVIFileRelease(again);
}

// A code no decoder takes names the known codes it may have meant: equal
// but for case or a trailing blank, or one character apart.
TEST_F(AviFailureReason, UnknownCodeNamesTheNearestKnownCodes) {
  // 'y10 ' is off by case and 'Y16' by a zero byte where the blank belongs, while 'HEVX' and
  // 'H266' each differ from a known code in one character.
  const struct {
    uint32_t code;
    const char* named;  // among the codes named
  } cases[] = {
      {MakeFourCc('y', '1', '0', ' '), "'Y10 '"},
      {MakeFourCc('Y', '1', '6', '\0'), "'Y16 '"},
      {MakeFourCc('H', 'E', 'V', 'X'), "'HEVC'"},
      {MakeFourCc('H', '2', '6', '6'), "'H264'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const std::string path = PathOf("unknown.avi");
    WriteBytes(path, OneVideoStream(InfoHeaderBytes(2, 2, 24, c.code), 16));
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamGetFrameOpen(stream, nullptr), nullptr);
    const std::string& reason = AviStreamFailure(stream).reason;
    const std::string head = "codec " + FourCcText(c.code) + ": no decoder; known codes near it: ";
    EXPECT_TRUE(reason.starts_with(head)) << reason;
    // The search starts behind the head, so only the list of near codes counts. Their order and
    // any further codes in it are left open.
    EXPECT_NE(reason.find(c.named, head.size()), std::string::npos) << reason;
    AVIStreamRelease(stream);
    AVIFileRelease(file);
  }
}

}  // namespace
