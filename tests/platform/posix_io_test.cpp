/*
 * Exercises the descriptor helpers against real pipes, files and devices, checking both the byte
 * count and the error they report. The transfer tests cover interrupted, short, positioned and
 * gathered calls. The opening tests cover FIFOs, locked destinations and the null device. Fixture
 * tests keep their files in a temporary folder owned by the fixture.
 */
#include "platform/file/posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using torvex_test::ReadBytes;
using torvex_test::WriteBytes;

class PosixIo : public testing::Test {
 protected:
  std::string Path(const char* name) const { return temp_.Path(name); }

  torvex_test::TempDir temp_;
};

void NoteSignal(int) {}

// Reads from a pipe while another thread interrupts the read with a signal
// that does not restart calls, then writes the data in two pieces.
TEST(PosixIoTransfer, ReadsResumeAfterSignalsAndShortReads) {
  // Zeroed flags leave out SA_RESTART, so a signal makes a blocked read return EINTR instead of
  // resuming by itself.
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Six bytes are asked for but five are sent, so the read has to end at end of file and leave the
  // last byte untouched.
  std::vector<uint8_t> into(6);
  std::atomic<bool> done = false;
  IoResult result;
  std::thread reader([&] {
    result = ReadFully(ends[0], into);
    done = true;
  });
  // Up to 20 signals go out about 1 ms apart before any data is written, which gives the reader
  // time to block. The loop stops early if the read returns too soon.
  for (int i = 0; i < 20 && !done; ++i) {
    pthread_kill(reader.native_handle(), SIGUSR1);
    usleep(1000);
  }
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {4, 5};
  ASSERT_EQ(write(ends[1], first, 3), 3);
  ASSERT_EQ(write(ends[1], second, 2), 2);
  // Closing the write end is what gives the reader its end of file; without it the join would wait
  // forever for the sixth byte.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(result.done, 5u);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(into, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
}

TEST_F(PosixIo, TransfersAtOffsetsAndGatheredPartsReachTheFile) {
  const int descriptor = open(Path("f").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(descriptor, 0);
  uint8_t a[] = {1, 2};
  uint8_t b[] = {3};
  uint8_t c[] = {4, 5, 6};
  // The empty part with a null base checks that a gap in the middle does not stop the parts behind
  // it.
  iovec parts[] = {{a, 2}, {nullptr, 0}, {b, 1}, {c, 3}};
  const IoResult gathered = WriteGathered(descriptor, parts);
  EXPECT_EQ(gathered.done, 6u);
  EXPECT_EQ(gathered.error, 0);
  // The call uses up the caller's array: each length is zero after a complete write.
  for (const iovec& part : parts) EXPECT_EQ(part.iov_len, 0u);
  const uint8_t patch[] = {9, 9};
  // The file goes from 1 2 3 4 5 6 to 1 9 9 4 5 6. Reading 8 bytes from offset 2 then finds four,
  // 9 4 5 6, and running into the end of the file is not an error.
  EXPECT_EQ(WriteFullyAt(descriptor, patch, 1).done, 2u);
  std::vector<uint8_t> back(8);
  const IoResult read = ReadFullyAt(descriptor, back, 2);
  EXPECT_EQ(read.done, 4u);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(back, (std::vector<uint8_t>{9, 4, 5, 6, 0, 0, 0, 0}));
  close(descriptor);
  EXPECT_EQ(ReadBytes(Path("f")), (std::vector<uint8_t>{1, 9, 9, 4, 5, 6}));
}

TEST(PosixIoTransfer, FailuresCarryTheSystemError) {
  // Writes to /dev/full fail with ENOSPC, which gives a full disk without filling one.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const uint8_t byte = 0;
  EXPECT_EQ(WriteFully(full, {&byte, 1}).error, ENOSPC);
  close(full);
  uint8_t into[1];
  const IoResult read = ReadFully(-1, into);
  EXPECT_EQ(read.done, 0u);
  EXPECT_EQ(read.error, EBADF);
}

TEST_F(PosixIo, OpensNeverWaitForTheOtherEndOfAPipe) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const int reader = OpenWithoutWaiting(Path("pipe").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // The descriptor comes back in blocking mode, so later reads wait for data as usual.
  EXPECT_EQ(fcntl(reader, F_GETFL) & O_NONBLOCK, 0);
  close(reader);
  errno = 0;
  // The reader is closed by now, and a FIFO without a reader refuses a non-blocking open for
  // writing with ENXIO.
  EXPECT_EQ(OpenWithoutWaiting(Path("pipe").c_str(), O_WRONLY), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(OpenDestination(Path("pipe").c_str(), O_WRONLY | O_CREAT, true), -1);
  EXPECT_EQ(errno, ENXIO);
}

TEST_F(PosixIo, ADestinationIsLockedBeforeItIsCut) {
  WriteBytes(Path("out"), {1, 2, 3});
  const int first = OpenDestination(Path("out").c_str(), O_WRONLY | O_CREAT, true);
  ASSERT_GE(first, 0);
  const uint8_t written[] = {7};
  ASSERT_EQ(WriteFully(first, written).done, 1u);
  errno = 0;
  // The second open fails on the lock while the first descriptor is open. The byte 7 must survive
  // it, which shows that truncation comes after the lock is taken.
  EXPECT_EQ(OpenDestination(Path("out").c_str(), O_WRONLY | O_CREAT, true), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(ReadBytes(Path("out")), std::vector<uint8_t>{7});
  close(first);
  // Closing the first descriptor released the lock, so this open succeeds and empties the file.
  const int second = OpenDestination(Path("out").c_str(), O_WRONLY | O_CREAT, true);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(ReadBytes(Path("out")).empty());
  close(second);

  EXPECT_EQ(OpenDestination(Path("new").c_str(), O_WRONLY | O_CREAT | O_EXCL, true) >= 0, true);
  EXPECT_EQ(OpenDestination(Path("new").c_str(), O_WRONLY | O_CREAT | O_EXCL, true), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(PosixIo, TheNullDeviceTakesEveryWriterAndIsToldFromOtherFiles) {
  const int one = OpenDestination("/dev/null", O_WRONLY | O_CREAT, true);
  // Two writers at once are accepted here, unlike on the regular file of the test above.
  const int two = OpenDestination("/dev/null", O_WRONLY | O_CREAT, true);
  EXPECT_GE(one, 0);
  EXPECT_GE(two, 0);
  EXPECT_TRUE(IsNullDevice(one));
  const int zero = open("/dev/zero", O_RDONLY);
  WriteBytes(Path("file"), {1});
  const int file = open(Path("file").c_str(), O_RDONLY);
  EXPECT_FALSE(IsNullDevice(zero));
  EXPECT_FALSE(IsNullDevice(file));
  for (const int descriptor : {one, two, zero, file}) close(descriptor);
}

}  // namespace
