// The picture-type list following the source capture: the first record's
// type read without waiting, and when the list takes it.
#include "ui/capture_picture_type.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "frame/frm_frame_header.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::TempDir;

// Checks the three steps by which the picture-type list follows a capture: reading the type code
// from the first record, turning a code into a list position, and deciding whether the list should
// move at all. Real files, a folder and a FIFO are used for the first step, plain numbers for the
// others. In the last step the order of calls matters, since the follower remembers whether a
// capture set the list and whether the user has chosen.
TEST(FirstRecordPictureType, TheFirstHeadersCodeOrNoneForWhatCannotBeRead) {
  TempDir dir;
  ui_test::WriteFrmOfType(dir.Path("yuy2.frm"), 3, 4, 2, 2, {1});
  ui_test::WriteFrmOfType(dir.Path("odd.frm"), 42, 4, 2, 1, {1});
  const std::vector<uint8_t> whole = ui_test::ReadBytes(dir.Path("yuy2.frm"));
  // The first 39 bytes of a good file, a record too short to give a type.
  torvex_test::WriteBytes(dir.Path("piece.frm"), {whole.begin(), whole.begin() + 39});
  std::filesystem::create_directory(dir.Path("folder.frm"));
  EXPECT_EQ(FirstRecordPictureType(dir.Path("yuy2.frm")), 3);
  // The code is handed back as stored, even one that the list has no entry for.
  EXPECT_EQ(FirstRecordPictureType(dir.Path("odd.frm")), 42);
  EXPECT_EQ(FirstRecordPictureType(dir.Path("piece.frm")), std::nullopt);
  EXPECT_EQ(FirstRecordPictureType(dir.Path("missing.frm")), std::nullopt);
  EXPECT_EQ(FirstRecordPictureType(dir.Path("folder.frm")), std::nullopt);
}

// Neither a FIFO without a writer nor one whose writer has sent a header
// holds the caller up, and the header stays in the pipe for the run.
TEST(FirstRecordPictureType, AFifoIsNeitherWaitedForNorRead) {
  TempDir dir;
  const std::string fifo = dir.Path("live.frm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FirstRecordPictureType(fifo), std::nullopt);

  // The read end must be opened first: opening a FIFO for writing alone blocks until it has a
  // reader. O_NONBLOCK lets this open return at once.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  FrmFrameHeader header;
  header.pictureType = 3;
  const FrmHeaderBytes bytes = SerializeFrmHeader(header);
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(FirstRecordPictureType(fifo), std::nullopt);
  FrmHeaderBytes left{};
  // If the header had been taken from the pipe, this non-blocking read would fail at once instead
  // of hanging, and the test with it.
  EXPECT_EQ(read(reader, left.data(), left.size()), static_cast<ssize_t>(left.size()));
  EXPECT_EQ(left, bytes);
  close(writer);
  close(reader);
}

TEST(PictureListPositionOf, TheListsEntryOrAnEmptyField) {
  // The index is the type code and the value its place in the list, so code 4 is at position 6; -1
  // leaves the field empty.
  const std::array<int, 12> positions = {0, -1, 2, 1, 6, 5, 3, 4, -1, -1, -1, -1};
  for (int32_t code = 0; code < 12; ++code)
    EXPECT_EQ(PictureListPositionOf(code), positions[code]) << code;
  EXPECT_EQ(PictureListPositionOf(-1), -1);
}

TEST(PictureListFollow, CapturesSetTheListUntilTheUserChooses) {
  // No value means that the list is left alone, while -1 empties it. The unknown kind in the
  // middle does not make the follower forget that a capture set the list, so the AVI after it
  // still resets the list to 0, and does so once.
  PictureListFollow follow;
  EXPECT_EQ(follow.ForSource(kFileKindAvi, std::nullopt), std::nullopt);  // UYVY stays
  EXPECT_EQ(follow.ForSource(kFileKindFrm, std::nullopt), std::nullopt);  // unreadable
  EXPECT_EQ(follow.ForSource(kFileKindFrm, 7), 4);                        // RAW-12
  EXPECT_EQ(follow.ForSource(kFileKindFrm, 1), -1);                       // RGB-565
  EXPECT_EQ(follow.ForSource(kFileKindUnknown, std::nullopt), std::nullopt);
  EXPECT_EQ(follow.ForSource(kFileKindAvi, std::nullopt), 0);  // set from a capture: UYVY
  EXPECT_EQ(follow.ForSource(kFileKindAvi, std::nullopt), std::nullopt);
  EXPECT_EQ(follow.ForSource(kFileKindFrm, 3), 1);

  // From here on even a readable capture no longer moves the list.
  follow.UserChose();
  EXPECT_EQ(follow.ForSource(kFileKindFrm, 7), std::nullopt);
  EXPECT_EQ(follow.ForSource(kFileKindAvi, std::nullopt), std::nullopt);
}

}  // namespace
