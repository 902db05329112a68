// The thumbnailer as file managers run it: no display, one record read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include "tests/support/file_bytes.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/frame_image.h"

namespace {

using torvex_test::FrmBytes;
using torvex_test::PatternRecord;
using torvex_test::Quote;
using torvex_test::TempDir;

// The arguments go through a shell, so callers quote their paths. Gives the exit code, or -1 when
// the wait status tells of no normal exit.
int Thumbnail(const std::string& arguments) {
  int status = -1;
  torvex_test::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              Quote(TORVEX_THUMBNAILER) + " " + arguments + " 2>/dev/null",
                          &status);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Thumbnailer, WritesTheFirstFrameScaledWithTheThumbnailKeys) {
  const TempDir dir;
  const std::string input = dir.Path("wide capture.frm");
  // 300 x 100 UYVY-8, then records the thumbnailer does not read.
  torvex_test::WriteBytes(input, FrmBytes({PatternRecord(0, 300, 100, 7, 1), PatternRecord(2, 4, 4, 8, 2)}));
  const std::string output = dir.Path("thumb.png");
  ASSERT_EQ(Thumbnail("-s 128 " + Quote(input) + " " + Quote(output)), 0);
  const QImage written(QString::fromStdString(output));
  // The same steps run in this process give the expected picture, so the test does not fix how the
  // height of 100 * 128 / 300 = 42.67 is rounded.
  const QImage wanted = ThumbnailOf(ImageOf(LoadFirstFrmRecord(input, 1 << 20)), 128);
  ASSERT_EQ(written.size(), wanted.size());
  EXPECT_EQ(written.width(), 128);
  // Equality of QImages includes the pixel format, and the PNG reader picks its own, so both go to
  // RGB888 first.
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), wanted.convertToFormat(QImage::Format_RGB888));
  struct stat status {};
  ASSERT_EQ(stat(input.c_str(), &status), 0);
  EXPECT_EQ(written.text("Thumb::URI"),
            QUrl::fromLocalFile(QFileInfo(QString::fromStdString(input)).absoluteFilePath())
                .toString(QUrl::FullyEncoded));
  // A literal check that the space is encoded, independent of what QUrl gives above.
  EXPECT_TRUE(written.text("Thumb::URI").contains("wide%20capture.frm"));
  EXPECT_EQ(written.text("Thumb::MTime").toLongLong(), status.st_mtime);
}

TEST(Thumbnailer, RefusesWhatItCannotShowWithinItsBounds) {
  const TempDir dir;
  const std::string output = dir.Path("thumb.png");
  torvex_test::FrmRecord huge = PatternRecord(0, 4, 4, 0, 1);
  huge.header.width = 8000;  // 64 MB of UYVY claimed, 32 bytes held
  huge.header.height = 4000;
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs = {
      {"huge.frm", FrmBytes({huge})},
      {"piece.frm", {1, 2, 3}},
      {"empty.frm", {}},
  };
  for (const auto& [name, bytes] : inputs) {
    const std::string input = dir.Path(name);
    torvex_test::WriteBytes(input, bytes);
    EXPECT_EQ(Thumbnail(Quote(input) + " " + Quote(output)), 1) << name;
  }
  const std::string fifo = dir.Path("fifo.frm");
  // No process writes to this FIFO, so a plain blocking open for reading would wait for ever; the
  // thumbnailer has to refuse it without such a wait.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Thumbnail(Quote(fifo) + " " + Quote(output)), 1);
  EXPECT_EQ(Thumbnail(Quote(dir.Path("none.frm")) + " " + Quote(output)), 1);
  // The refused runs above all name this one output, so a single check covers them.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(output)));
  // Wrong arguments, here a size of 0 and a missing output path, give 2, apart from the 1 of a
  // refused input.
  EXPECT_EQ(Thumbnail("-s 0 a b"), 2);
  EXPECT_EQ(Thumbnail("only-one"), 2);
}

}  // namespace
