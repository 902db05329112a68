/*
 * Writes AVI files through the AVIFile-style calls and reads them back through the same interface,
 * comparing headers, lengths and pixel bytes. Writing goes in a fixed order: open, create the
 * stream, set its format, write frames at consecutive positions, release the stream, then the
 * file. Reading opens the file, takes a stream from it and fetches frames through a decoder opened
 * on that stream. The helpers WriteAvi and ReadAvi stand in for these steps where a test is about
 * something else. Tests share no state but their fixture type, which gives them a temporary
 * folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/avi/avi_file_services.h"
#include "tests/avi/avi_test_support.h"

namespace {

class AviRoundTrip : public AviTempDir {};

// The odd width makes the row padding matter: a stride of 24 over 5 rows gives frames of 120
// bytes, which is also the suggested buffer size expected in both the file and the stream
// information.
TEST_F(AviRoundTrip, FramesAndHeadersComeBackAsWritten) {
  const int width = 7;  // rows of 21 bytes padded to 24
  const int height = 5;
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 4; ++i) frames.push_back(PatternFrame24(width, height, i));
  const std::string path = PathOf("round.avi");
  ASSERT_TRUE(WriteAvi(path, width, height, 29970, frames));

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr), AVIERR_OK);
  AVIFILEINFOA fileInfo;
  ASSERT_EQ(AVIFileInfoA(file, &fileInfo, sizeof(fileInfo)), AVIERR_OK);
  EXPECT_EQ(fileInfo.dwStreams, 1u);
  EXPECT_EQ(fileInfo.dwWidth, 7u);
  EXPECT_EQ(fileInfo.dwHeight, 5u);
  EXPECT_EQ(fileInfo.dwLength, 4u);
  EXPECT_EQ(fileInfo.dwSuggestedBufferSize, frames[0].size());

  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  AVISTREAMINFOA info;
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof(info)), AVIERR_OK);
  // Only the length and the buffer size are filled in here, because they follow from the frames
  // written; the rest must come back as it was announced.
  AVISTREAMINFOA expected = VideoStreamInfo(width, height, 29970);
  expected.dwLength = 4;
  expected.dwSuggestedBufferSize = static_cast<uint32_t>(frames[0].size());
  // The comparison covers the whole structure, so a field that no line here names still fails the
  // test if it changes.
  EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);
  EXPECT_EQ(AVIStreamStart(stream), 0);
  EXPECT_EQ(AVIStreamLength(stream), 4);

  PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(decoder, nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    // A fetched frame is a packed DIB: the 40-byte BITMAPINFOHEADER with the pixels directly
    // behind it, hence the offset of 40 below.
    const auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder, i));
    ASSERT_NE(dib, nullptr);
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof(header));
    const BITMAPINFOHEADER format = Format24(width, height);
    EXPECT_EQ(std::memcmp(&header, &format, sizeof(header)), 0);
    EXPECT_EQ(std::memcmp(dib + 40, frames[i].data(), frames[i].size()), 0) << "frame " << i;
  }
  // With four frames the valid positions are 0 to 3, so these two are the nearest ones outside on
  // either side.
  EXPECT_EQ(AVIStreamGetFrame(decoder, -1), nullptr);
  EXPECT_EQ(AVIStreamGetFrame(decoder, 4), nullptr);
  EXPECT_EQ(AVIStreamGetFrameClose(decoder), AVIERR_OK);
  // A release returns the references left, so 0 shows that the decoder, closed just before, holds
  // none on the stream, and that the stream in turn holds none on the file.
  EXPECT_EQ(AVIStreamRelease(stream), 0u);
  EXPECT_EQ(AVIFileRelease(file), 0u);
}

// The header announces 10 frames, 3 are written at positions 0 to 2, and a write at 5 is refused
// because 3 is next. The length read back must be 3, which neither the plan nor the refused
// position would give.
TEST_F(AviRoundTrip, LengthIsTheFramesWrittenNotThePlan) {
  const std::string path = PathOf("short.avi");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFOA info = VideoStreamInfo(4, 2, 30000);
  info.dwLength = 10;
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
  const BITMAPINFOHEADER format = Format24(4, 2);
  ASSERT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof(format)), AVIERR_OK);
  const auto frame = PatternFrame24(4, 2, 1);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(AVIStreamWrite(stream, i, 1, frame.data(), static_cast<int32_t>(frame.size()),
                             AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
  }
  // Out of order positions are refused.
  EXPECT_NE(AVIStreamWrite(stream, 5, 1, frame.data(), static_cast<int32_t>(frame.size()),
                           AVIIF_KEYFRAME, nullptr, nullptr),
            AVIERR_OK);
  // Releasing is what completes the file, so both handles have to go before it is read back.
  AVIStreamRelease(stream);
  AVIFileRelease(file);

  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.frames.size(), 3u);
  PAVIFILE reread = nullptr;
  ASSERT_EQ(AVIFileOpenA(&reread, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM readStream = nullptr;
  // Asking by type counts only streams of that type, so this is the first video stream; elsewhere
  // a type of 0 takes streams of any kind.
  ASSERT_EQ(AVIFileGetStream(reread, &readStream, streamtypeVIDEO, 0), AVIERR_OK);
  AVISTREAMINFOA readInfo;
  ASSERT_EQ(AVIStreamInfoA(readStream, &readInfo, sizeof(readInfo)), AVIERR_OK);
  EXPECT_EQ(readInfo.dwLength, 3u);
  AVIStreamRelease(readStream);
  AVIFileRelease(reread);
}

// A file whose first record ended it holds no frame but a full-size format:
// it still opens for frames, with none to give.
TEST_F(AviRoundTrip, FileWithoutFramesOpensForFrames) {
  const std::string path = PathOf("empty.avi");
  ASSERT_TRUE(WriteAvi(path, 640, 480, 30000, {}));
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  EXPECT_EQ(AVIStreamStart(stream), 0);
  // A length of 0 is a valid answer here and differs from the -1 that a null stream gives.
  EXPECT_EQ(AVIStreamLength(stream), 0);
  PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
  // Opening the decoder must succeed from the format alone; the lack of frames shows only when
  // position 0 is asked for.
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(AVIStreamGetFrame(decoder, 0), nullptr);
  EXPECT_EQ(AVIStreamGetFrameClose(decoder), AVIERR_OK);
  AVIStreamRelease(stream);
  AVIFileRelease(file);
}

// Each bad input must give a failing status and a null handle. The files cover a missing path,
// wrong content, a cut header, no bytes at all, and two things that are not regular files.
TEST_F(AviRoundTrip, FailingStatuses) {
  const std::string valid = PathOf("valid.avi");
  ASSERT_TRUE(WriteAvi(valid, 8, 8, 30000, {PatternFrame24(8, 8, 1)}));
  const std::vector<uint8_t> bytes = ReadBytes(valid);
  WriteBytes(PathOf("text.avi"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
  // The main header's data starts at byte 32 and takes 56 bytes, so it ends at 88. A cut at 100
  // therefore leaves it whole and breaks off in what describes the stream.
  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 100);  // inside the header list
  WriteBytes(PathOf("truncated.avi"), truncated);
  WriteBytes(PathOf("empty.avi"), {});
  // Linux lets a directory be opened read-only and fails only when it is read, so a successful
  // system open does not prove there is a file.
  std::filesystem::create_directory(PathOf("folder.avi"));
  // A pipe without a writer is refused at once, not waited for; should the
  // open wait, the alarm ends the test.
  ASSERT_EQ(mkfifo(PathOf("fifo.avi").c_str(), 0600), 0);
  alarm(30);

  for (const char* name :
       {"missing.avi", "text.avi", "truncated.avi", "empty.avi", "folder.avi", "fifo.avi"}) {
    // The handle starts as a non-null dummy, so the null check below proves that the failing call
    // reset it.
    PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
    EXPECT_NE(AVIFileOpenA(&file, PathOf(name).c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr),
              AVIERR_OK)
        << name;
    EXPECT_EQ(file, nullptr) << name;
  }
  // The pending alarm is cancelled, since it would otherwise end the process during a later test.
  alarm(0);
  PAVIFILE file = nullptr;
  // Creating a file does not create the folders leading to it.
  EXPECT_NE(
      AVIFileOpenA(&file, PathOf("no/such/dir/out.avi").c_str(), OF_CREATE | OF_WRITE, nullptr),
      AVIERR_OK);
  EXPECT_EQ(file, nullptr);
}

// Null pointers, wrong kinds of handle and arguments out of range give a
// failing status or a null result, and leave the handles usable.
TEST_F(AviRoundTrip, BadHandlesAndArgumentsFail) {
  const std::string readPath = PathOf("read.avi");
  ASSERT_TRUE(WriteAvi(readPath, 4, 2, 30000, {PatternFrame24(4, 2, 1)}));
  const std::string writePath = PathOf("write.avi");
  AVISTREAMINFOA streamInfo = VideoStreamInfo(4, 2, 30000);
  const BITMAPINFOHEADER format = Format24(4, 2);
  const auto frame = PatternFrame24(4, 2, 2);
  const auto frameSize = static_cast<int32_t>(frame.size());
  AVIFILEINFOA fileInfo;
  AVISTREAMINFOA info;

  // A dummy value again, so that the null seen after the failed open was written by the call.
  PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
  EXPECT_NE(AVIFileOpenA(nullptr, readPath.c_str(), OF_READ, nullptr), AVIERR_OK);
  EXPECT_NE(AVIFileOpenA(&file, nullptr, OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(file, nullptr);
  // The last argument must be null; a pointer there is refused even though the path and mode are
  // good.
  EXPECT_NE(AVIFileOpenA(&file, readPath.c_str(), OF_READ, &fileInfo), AVIERR_OK);
  // Neither flag works alone: an existing file is not opened for writing in place, and OF_CREATE
  // without OF_WRITE asks for read access, as OF_READ is 0.
  EXPECT_NE(AVIFileOpenA(&file, readPath.c_str(), OF_WRITE, nullptr), AVIERR_OK);
  EXPECT_NE(AVIFileOpenA(&file, writePath.c_str(), OF_CREATE, nullptr), AVIERR_OK);
  EXPECT_EQ(file, nullptr);

  PAVISTREAM stream = reinterpret_cast<PAVISTREAM>(1);
  EXPECT_NE(AVIFileInfoA(nullptr, &fileInfo, sizeof(fileInfo)), AVIERR_OK);
  EXPECT_NE(AVIFileGetStream(nullptr, &stream, 0, 0), AVIERR_OK);
  EXPECT_EQ(stream, nullptr);
  EXPECT_NE(AVIFileCreateStreamA(nullptr, &stream, &streamInfo), AVIERR_OK);
  EXPECT_NE(AVIStreamInfoA(nullptr, &info, sizeof(info)), AVIERR_OK);
  EXPECT_NE(AVIStreamSetFormat(nullptr, 0, &format, sizeof(format)), AVIERR_OK);
  EXPECT_NE(
      AVIStreamWrite(nullptr, 0, 1, frame.data(), frameSize, AVIIF_KEYFRAME, nullptr, nullptr),
      AVIERR_OK);
  // These two return a number and no status, so -1 marks the failure; 0 would look like the start
  // or length of an empty stream.
  EXPECT_EQ(AVIStreamStart(nullptr), -1);
  EXPECT_EQ(AVIStreamLength(nullptr), -1);
  EXPECT_EQ(AVIStreamGetFrameOpen(nullptr, nullptr), nullptr);
  EXPECT_EQ(AVIStreamGetFrame(nullptr, 0), nullptr);
  EXPECT_NE(AVIStreamGetFrameClose(nullptr), AVIERR_OK);
  // Releasing null does nothing and reports no references left.
  EXPECT_EQ(AVIStreamRelease(nullptr), 0u);
  EXPECT_EQ(AVIFileRelease(nullptr), 0u);

  // A file opened for reading takes no stream or frames.
  ASSERT_EQ(AVIFileOpenA(&file, readPath.c_str(), OF_READ, nullptr), AVIERR_OK);
  EXPECT_NE(AVIFileInfoA(file, nullptr, sizeof(fileInfo)), AVIERR_OK);
  EXPECT_NE(AVIFileInfoA(file, &fileInfo, -1), AVIERR_OK);
  EXPECT_NE(AVIFileGetStream(file, nullptr, 0, 0), AVIERR_OK);
  // The file has one stream, at index 0, so -1 and 1 lie just outside, and a type the file lacks
  // matches nothing even at index 0.
  EXPECT_NE(AVIFileGetStream(file, &stream, 0, -1), AVIERR_OK);
  EXPECT_NE(AVIFileGetStream(file, &stream, 0, 1), AVIERR_OK);
  EXPECT_NE(AVIFileGetStream(file, &stream, streamtypeAUDIO, 0), AVIERR_OK);
  EXPECT_NE(AVIFileCreateStreamA(file, &stream, &streamInfo), AVIERR_OK);
  ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  EXPECT_NE(AVIStreamInfoA(stream, nullptr, sizeof(info)), AVIERR_OK);
  EXPECT_NE(AVIStreamSetFormat(stream, 0, &format, sizeof(format)), AVIERR_OK);
  // Position 1 would be next after the single frame and the data is whole, so the refusal can only
  // come from the file being open for reading.
  EXPECT_NE(AVIStreamWrite(stream, 1, 1, frame.data(), frameSize, AVIIF_KEYFRAME, nullptr, nullptr),
            AVIERR_OK);
  // Asking for a particular output format is refused even when it equals the stream's own; only
  // null is taken.
  EXPECT_EQ(AVIStreamGetFrameOpen(stream, &format), nullptr);
  // After all these refusals the same stream must still open a decoder and give its frame.
  PGETFRAME decoder = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(decoder, nullptr);
  EXPECT_NE(AVIStreamGetFrame(decoder, 0), nullptr);
  AVIStreamGetFrameClose(decoder);
  AVIStreamRelease(stream);
  AVIFileRelease(file);

  // A file being written gives no information, no stream and no frames, and
  // takes one stream, one format and whole frames at the next position.
  ASSERT_EQ(AVIFileOpenA(&file, writePath.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  EXPECT_NE(AVIFileInfoA(file, &fileInfo, sizeof(fileInfo)), AVIERR_OK);
  EXPECT_NE(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  EXPECT_NE(AVIFileCreateStreamA(file, nullptr, &streamInfo), AVIERR_OK);
  EXPECT_NE(AVIFileCreateStreamA(file, &stream, nullptr), AVIERR_OK);
  ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &streamInfo), AVIERR_OK);
  // Creating the stream does not make it readable: neither its information nor the stream itself
  // can be asked for while the file is being written.
  EXPECT_NE(AVIStreamInfoA(stream, &info, sizeof(info)), AVIERR_OK);
  PAVISTREAM created = nullptr;
  EXPECT_NE(AVIFileGetStream(file, &created, 0, 0), AVIERR_OK);
  PAVISTREAM second = nullptr;
  EXPECT_NE(AVIFileCreateStreamA(file, &second, &streamInfo), AVIERR_OK);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(AVIStreamWrite(stream, 0, 1, frame.data(), frameSize, AVIIF_KEYFRAME, nullptr, nullptr),
            AVIERR_OK);  // no format yet
  EXPECT_NE(AVIStreamSetFormat(stream, 0, nullptr, sizeof(format)), AVIERR_OK);
  EXPECT_NE(AVIStreamSetFormat(stream, 0, &format, 0), AVIERR_OK);
  EXPECT_NE(AVIStreamSetFormat(stream, 1, &format, sizeof(format)), AVIERR_OK);
  ASSERT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof(format)), AVIERR_OK);
  // A second format is refused even when it is identical to the first, so the format cannot change
  // once set.
  EXPECT_NE(AVIStreamSetFormat(stream, 0, &format, sizeof(format)), AVIERR_OK);
  EXPECT_EQ(AVIStreamGetFrameOpen(stream, nullptr), nullptr);
  // Both counters start at -1, so the zeros below show that a failing write sets them too and does
  // not leave old values behind.
  int32_t samples = -1;
  int32_t bytes = -1;
  EXPECT_NE(AVIStreamWrite(stream, 0, 1, nullptr, frameSize, AVIIF_KEYFRAME, &samples, &bytes),
            AVIERR_OK);
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(bytes, 0);
  EXPECT_NE(AVIStreamWrite(stream, 0, 1, frame.data(), -1, AVIIF_KEYFRAME, nullptr, nullptr),
            AVIERR_OK);
  // A call takes exactly one frame; a count of 2 is refused.
  EXPECT_NE(AVIStreamWrite(stream, 0, 2, frame.data(), frameSize, AVIIF_KEYFRAME, nullptr, nullptr),
            AVIERR_OK);
  EXPECT_NE(
      AVIStreamWrite(stream, -1, 1, frame.data(), frameSize, AVIIF_KEYFRAME, nullptr, nullptr),
      AVIERR_OK);
  // Position 0 is still the next one, which shows that none of the refused writes above advanced
  // it.
  EXPECT_EQ(AVIStreamWrite(stream, 0, 1, frame.data(), frameSize, AVIIF_KEYFRAME, &samples, &bytes),
            AVIERR_OK);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(bytes, frameSize);
  AVIStreamRelease(stream);
  AVIFileRelease(file);

  const ReadBack back = ReadAvi(writePath);
  ASSERT_TRUE(back.ok);
  // Exactly one frame comes back, so the refused writes left nothing in the file.
  EXPECT_EQ(back.frames, std::vector<std::vector<uint8_t>>{frame});
}

// A writer killed before its release leaves sizes of 0 and no index; every
// frame that reached the disk is still read.
TEST_F(AviRoundTrip, FileOfAKilledWriterIsReadUpToItsLastWholeFrame) {
  const int width = 640;
  const int height = 480;
  const std::string path = PathOf("killed.avi");
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 5; ++i) frames.push_back(PatternFrame24(width, height, i));
  // The frames are built before the fork, so the child writes the same bytes that the parent later
  // compares with.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    AVISTREAMINFOA info = VideoStreamInfo(width, height, 30000);
    const BITMAPINFOHEADER format = Format24(width, height);
    bool ok = AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) == AVIERR_OK &&
              AVIFileCreateStreamA(file, &stream, &info) == AVIERR_OK &&
              AVIStreamSetFormat(stream, 0, &format, sizeof(format)) == AVIERR_OK;
    for (int32_t i = 0; ok && i < 5; ++i) {
      ok = AVIStreamWrite(stream, i, 1, frames[i].data(), static_cast<int32_t>(frames[i].size()),
                          AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
    }
    // _exit runs no destructors or exit handlers, and neither handle was released, so the file
    // stays as the last write left it. Status 0 tells the parent that all five writes were
    // accepted.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const ReadBack back = ReadAvi(path);
  ASSERT_TRUE(back.ok);
  // An accepted frame may still be in the writer's memory when the process ends, so up to two of
  // the five may be lost; those that are read must be whole.
  ASSERT_GE(back.frames.size(), 3u);
  ASSERT_LE(back.frames.size(), 5u);
  for (std::size_t i = 0; i < back.frames.size(); ++i) {
    EXPECT_EQ(back.frames[i], frames[i]) << "frame " << i;
  }

  // The same when only part of the last frame reached the disk: the frames
  // before it are whole, and what is there of the last one is kept.
  std::vector<uint8_t> bytes = ReadBytes(path);
  // A frame is 1920 x 480 = 921600 bytes, so cutting 1000 leaves 920600 of the last one. It still
  // counts as a frame, at full size.
  bytes.resize(bytes.size() - 1000);
  WriteBytes(path, bytes);
  const ReadBack cut = ReadAvi(path);
  ASSERT_TRUE(cut.ok);
  ASSERT_EQ(cut.frames.size(), back.frames.size());
  for (std::size_t i = 0; i + 1 < cut.frames.size(); ++i) EXPECT_EQ(cut.frames[i], frames[i]);
  const std::vector<uint8_t>& last = cut.frames.back();
  const std::vector<uint8_t>& wanted = frames[cut.frames.size() - 1];
  EXPECT_TRUE(std::equal(last.begin(), last.end() - 1000, wanted.begin()));
  // The bytes missing from the file are read as zeros.
  EXPECT_TRUE(std::all_of(last.end() - 1000, last.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
