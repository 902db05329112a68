/*
 * Runs CFile against real files in a temporary folder, after two tests that need no file and pin
 * the message texts and the errno mapping. The others take files through opening, writing,
 * seeking, sharing, a full device and closing. Failed opens are expected to return false and fill
 * in the exception object if one is passed, whereas a failed seek or write throws, hence the two
 * styles of check.
 */
#include "platform/file/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class CFileTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return temp_.Path(name); }

  torvex_test::TempDir temp_;
  // Declared after temp_ because its initializer calls temp_.Root(); members are initialized in
  // declaration order.
  const fs::path dir_ = temp_.Root();
};

}  // namespace

TEST(CFileException, TextsWithFullPathOrUntitled) {
  EXPECT_EQ(CFileException(CFileException::fileNotFound, "/a/b.frm").GetErrorMessage(),
            "/a/b.frm が見つかりませんでした。");
  // An empty name is replaced by a placeholder in the text, while the cause none, below, leaves
  // the path out altogether.
  EXPECT_EQ(CFileException(CFileException::diskFull, "").GetErrorMessage(),
            "無題のファイル へのアクセス中にディスクがいっぱいになりました。");
  EXPECT_EQ(CFileException(CFileException::none, "/x").GetErrorMessage(),
            "エラーはありませんでした。");
  EXPECT_EQ(CFileException(CFileException::endOfFile, "/x").GetErrorMessage(),
            "/x の末尾以降にアクセスしようとしました。");
  EXPECT_STREQ(CFileException(CFileException::badSeek, "/x").what(), "/x のシークに失敗しました。");
  EXPECT_EQ(CMemoryException().GetErrorMessage(), "メモリが不足しています。");
}

TEST(CFileException, CauseFromErrno) {
  // Several errno values share a cause, so the mapping cannot be turned back into an errno. EXDEV
  // stands for an error without a cause of its own, which becomes genericException.
  const std::pair<int, int> cases[] = {
      {0, CFileException::none},
      {ENOENT, CFileException::fileNotFound},
      {EACCES, CFileException::accessDenied},
      {EPERM, CFileException::accessDenied},
      {EROFS, CFileException::accessDenied},
      {EMFILE, CFileException::tooManyOpenFiles},
      {ENFILE, CFileException::tooManyOpenFiles},
      {ENOSPC, CFileException::diskFull},
      {EDQUOT, CFileException::diskFull},
      {EFBIG, CFileException::diskFull},
      {EIO, CFileException::hardIO},
      {ENAMETOOLONG, CFileException::badPath},
      {ENOTDIR, CFileException::badPath},
      {ESPIPE, CFileException::badSeek},
      {EBADF, CFileException::invalidFile},
      {EWOULDBLOCK, CFileException::sharingViolation},
      {ENOLCK, CFileException::lockViolation},
      {EXDEV, CFileException::genericException},
  };
  for (const auto& [error, cause] : cases) {
    EXPECT_EQ(CFileException::CauseFromErrno(error), cause) << error;
  }
}

TEST_F(CFileTest, OpenFailuresReturnFalseWithCause) {
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(Path("missing.frm"), CFile::modeRead | CFile::typeBinary, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(error.m_strFileName, Path("missing.frm"));
  // POSIX open accepts a directory for reading, so success of that call alone is not enough for
  // Open to return true.
  EXPECT_FALSE(file.Open(dir_.string(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  // Without an exception object the failure is still reported by the return value, not thrown.
  EXPECT_FALSE(file.Open("", CFile::modeRead));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(CFileTest, WriteReadSeekLengthAndRelativePathsBecomeAbsolute) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  CFile out;
  ASSERT_TRUE(out.Open("data.frm", CFile::modeCreate | CFile::modeWrite));
  // Going back before GetFilePath is checked shows that the path was made absolute at Open.
  // Resolved later, it would name the wrong folder.
  fs::current_path(previous);
  EXPECT_EQ(out.GetFilePath(), Path("data.frm"));
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  out.Write(bytes.data(), 8);
  // A null pointer is accepted with a count of zero, and the length below stays 8.
  out.Write(nullptr, 0);
  out.Flush();
  EXPECT_EQ(out.GetLength(), 8u);
  // Cuts off the bytes 7 and 8, which is why the read from offset 2 further down gets 4 bytes and
  // not 6.
  out.SetLength(6);
  out.Close();
  EXPECT_FALSE(out.IsOpen());

  CFile in;
  ASSERT_TRUE(
      in.Open(Path("data.frm"), CFile::modeRead | CFile::shareExclusive | CFile::typeBinary));
  std::vector<uint8_t> got(16);
  EXPECT_EQ(in.Seek(2, CFile::current), 2u);
  EXPECT_EQ(in.Read(got.data(), 16), 4u);
  EXPECT_EQ(got[0], 3);
  EXPECT_EQ(in.Read(got.data(), 16), 0u);
  // The position was 6 after the reads, so 6 + 100 = 106. Seeking past the end is allowed and a
  // read there returns 0, whereas a position before the start throws.
  EXPECT_EQ(in.Seek(100, CFile::current), 106u);
  EXPECT_EQ(in.Read(got.data(), 1), 0u);
  EXPECT_EQ(in.Seek(0, CFile::begin), 0u);
  EXPECT_EQ(in.Read(got.data(), 0), 0u);
  try {
    in.Seek(-1, CFile::begin);
    FAIL() << "seek before the start";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
  }
  in.Close();
}

TEST_F(CFileTest, ShareExclusiveKeepsOutASecondExclusiveOpener) {
  std::ofstream(Path("a.frm")) << "x";
  CFile first;
  CFile second;
  CFileException error;
  ASSERT_TRUE(first.Open(Path("a.frm"), CFile::modeRead | CFile::shareExclusive));
  // Both objects live in one process, so the lock has to belong to the open file. A POSIX record
  // lock taken with fcntl belongs to the process and would let this second open through.
  EXPECT_FALSE(second.Open(Path("a.frm"), CFile::modeRead | CFile::shareExclusive, &error));
  EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
  first.Close();
  EXPECT_TRUE(second.Open(Path("a.frm"), CFile::modeRead | CFile::shareExclusive));
}

TEST_F(CFileTest, ACreatedFileKeepsOutASecondCreatorWhichLeavesItIntact) {
  CFile first;
  ASSERT_TRUE(first.Open(Path("out.frm"), CFile::modeCreate | CFile::modeWrite));
  const uint8_t bytes[] = {1, 2, 3};
  first.Write(bytes, 3);
  CFile second;
  CFileException error;
  EXPECT_FALSE(second.Open(Path("out.frm"), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
  // The refused creator must not have emptied the file, so truncation may happen only once the
  // lock is held. Passing O_TRUNC to open would wipe these 3 bytes before the conflict is noticed.
  EXPECT_EQ(first.GetLength(), 3u);
  EXPECT_FALSE(first.IsNullDevice());
  first.Close();
  ASSERT_TRUE(second.Open(Path("out.frm"), CFile::modeCreate | CFile::modeWrite));
  // With the first holder gone, the same open succeeds and does truncate, from 3 bytes to 0.
  EXPECT_EQ(second.GetLength(), 0u);

  CFile null;
  ASSERT_TRUE(null.Open("/dev/null", CFile::modeCreate | CFile::modeWrite));
  EXPECT_TRUE(null.IsNullDevice());
  EXPECT_FALSE(null.IsRegularFile());
}

TEST_F(CFileTest, WriteOnAFullDiskRaisesDiskFullWithThePath) {
  // Linux fails writes to /dev/full with ENOSPC, while opening it succeeds. Going through a link
  // also shows that the message names the path that was opened, not the link's target.
  fs::create_symlink("/dev/full", Path("full.frm"));
  CFile out;
  ASSERT_TRUE(out.Open(Path("full.frm"), CFile::modeCreate | CFile::modeWrite));
  const uint8_t byte = 0;
  try {
    out.Write(&byte, 1);
    FAIL() << "write to a full device";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.GetErrorMessage(),
              Path("full.frm") + " へのアクセス中にディスクがいっぱいになりました。");
  }
}

// Room reserved past what was written is given back when the file closes,
// by Close or by the destructor, so a run that stops early keeps no more
// disk than its data.
TEST_F(CFileTest, ReservedRoomPastTheEndIsGivenBackAtClose) {
  const auto allocated = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // st_blocks counts 512-byte units of disk actually allocated, which can exceed the file size
    // while room is reserved.
    return static_cast<uint64_t>(status.st_blocks) * 512;
  };
  constexpr uint64_t kReserved = 8 << 20;
  const uint8_t bytes[4096] = {};
  for (const bool byDestructor : {false, true}) {
    SCOPED_TRACE(byDestructor ? "destructor" : "Close");
    const std::string path = Path(byDestructor ? "b.frm" : "a.frm");
    {
      CFile out;
      ASSERT_TRUE(out.Open(path, CFile::modeCreate | CFile::modeWrite));
      out.Reserve(kReserved);
      out.Write(bytes, sizeof bytes);
      // Leaves the whole test, not just this pass, since without a reservation there is nothing to
      // give back.
      if (allocated(path) < kReserved) GTEST_SKIP() << "the file system reserves no room";
      // Reserving must not change the visible length: 4096 bytes were written, although 8 MiB are
      // held.
      EXPECT_EQ(out.GetLength(), sizeof bytes);
      if (!byDestructor) out.Close();
    }
    EXPECT_EQ(fs::file_size(path), sizeof bytes);
    // Half the reservation is a loose bound, leaving room for file systems that allocate more than
    // the 4096 bytes of data.
    EXPECT_LT(allocated(path), kReserved / 2);
  }
}
