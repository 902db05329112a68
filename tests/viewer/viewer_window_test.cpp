// The viewer's window offscreen: a gapped capture on the timeline, keyboard
// stepping, the readout under the pointer, the menus, comparison, export.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <cstdlib>

#include "platform/dialog/file_dialog.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/frame_image.h"
#include "viewer/frame_view.h"
#include "viewer/plot_widgets.h"
#include "viewer/timeline_widget.h"
#include "viewer/viewer_texts.h"
#include "viewer/viewer_window.h"

namespace {

using torvex_test::TempDir;

// Gives each test its own folder, gapped capture and shown window. dir_ is declared before
// window_, so the window is destroyed before the folder that holds its files.
class ViewerWindowTest : public testing::Test {
 protected:
  ViewerWindowTest() {
    path_ = dir_.Path("gapped.frm");
    torvex_test::WriteBytes(path_, torvex_test::GappedCapture());
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Opens `path` in a slot, keeps the event loop running until its walk ends, then shows the
  // current record again so that the texts reflect the finished walk. A failed check returns from
  // this helper only, not from the test that called it.
  void Open(const std::string& path, int slot = 0) {
    ASSERT_TRUE(window_.OpenFile(QString::fromStdString(path), slot)) << window_.StatusText().toStdString();
    QTRY_VERIFY(window_.CaptureAt(slot)->WalkDone());
    window_.ShowRecord(window_.Current());
  }

  // Finds a menu action by its text in the current language. A missing one fails the test and
  // gives null.
  QAction* Action(ViewerText text) {
    for (QAction* action : window_.findChildren<QAction*>()) {
      if (action->text() == Text(text)) return action;
    }
    ADD_FAILURE() << "no action " << Text(text).toStdString();
    return nullptr;
  }

  // Same search for entries looked up by literal text, such as "RAW-8 (2)" or "RGGB".
  QAction* ActionNamed(const QString& text) {
    for (QAction* action : window_.findChildren<QAction*>()) {
      if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }

  // Moves the pointer over display pixel (x, y) of picture `image`.
  void Hover(int image, int x, int y) {
    // Asks the view about each viewport position, row by row, and stops at the first one that maps
    // to the wanted pixel. This holds for any zoom or offset, provided that the pixel is in view.
    FrameView* view = window_.View();
    for (int py = 0; py < view->viewport()->height(); ++py) {
      for (int px = 0; px < view->viewport()->width(); ++px) {
        int i = 0;
        int ix = 0;
        int iy = 0;
        if (view->PixelAt({px, py}, &i, &ix, &iy) && i == image && ix == x && iy == y) {
          QTest::mouseMove(view->viewport(), {px, py});
          return;
        }
      }
    }
    ADD_FAILURE() << "pixel " << x << "," << y << " not in view";
  }

  TempDir dir_;
  std::string path_;
  ViewerWindow window_;
};

TEST_F(ViewerWindowTest, TimelineMarksAndKeyboardSteppingOverAGappedCapture) {
  Open(path_);
  const Capture* capture = window_.CaptureAt(0);
  ASSERT_EQ(capture->Count(), 7u);
  // Frame number 12 is followed by 15 at record 3; record 4 goes from 4x2 to 6x3.
  EXPECT_TRUE(capture->Marks(3).gap);
  EXPECT_TRUE(capture->Marks(4).sizeChange);
  EXPECT_TRUE(capture->Marks(6).cutShort);
  EXPECT_TRUE(window_.HeaderText().contains("Frame number: 10"));
  // Each pair is a key and the record it must lead to from the one before. Right at 6 and Left at
  // 0 stay put, and the page keys stop at the ends: from record 1, PageDown lands on 6.
  const std::vector<std::pair<Qt::Key, std::size_t>> steps = {
      {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},     {Qt::Key_PageDown, 6},
      {Qt::Key_Right, 6}, {Qt::Key_PageUp, 0}, {Qt::Key_Left, 0},    {Qt::Key_End, 6},
      {Qt::Key_Home, 0},  {Qt::Key_Right, 1},  {Qt::Key_Right, 2},   {Qt::Key_Right, 3}};
  for (const auto& [key, wanted] : steps) {
    QTest::keyClick(window_.View(), key);
    EXPECT_EQ(window_.Current(), wanted) << "after key " << key;
  }
  EXPECT_TRUE(window_.HeaderText().contains("Frame number: 15"));
  EXPECT_TRUE(window_.HeaderText().contains(Text(ViewerText::kGap)));
  // Records 0 to 2 take 56 bytes each, a 40-byte header and 16 bytes of UYVY-8 4x2, so record 3
  // starts at 168.
  EXPECT_TRUE(window_.HeaderText().contains("Offset: " + QString::number(3 * 56)));
  // The timeline's record under the mark drawn for record 3.
  TimelineWidget* timeline = window_.Timeline();
  EXPECT_EQ(timeline->RecordAt(timeline->XOf(3)), 3u);
  QTest::mouseClick(timeline, Qt::LeftButton, {}, {timeline->XOf(5), 10});
  EXPECT_EQ(window_.Current(), 5u);
  // With "#" the number is a frame number, so "#16" finds record 4; without it, it is a record
  // index.
  EXPECT_TRUE(window_.GoTo("#16"));
  EXPECT_EQ(window_.Current(), 4u);
  EXPECT_TRUE(window_.GoTo("2"));
  EXPECT_EQ(window_.Current(), 2u);
  // Frame 13 lies in the gap and index 7 is one past the last record. Both are refused and the
  // current record stays.
  EXPECT_FALSE(window_.GoTo("#13"));
  EXPECT_FALSE(window_.GoTo("7"));
  EXPECT_EQ(window_.Current(), 2u);
}

TEST_F(ViewerWindowTest, ReadoutUnderThePointerGivesRawValuesAndTheDecodedPixel) {
  Open(path_);
  window_.View()->SetZoom(16);
  Hover(0, 1, 0);
  // Record 0 (UYVY-8, bytes 1 + 37 i): U 1, Y0 38, V 75, Y1 112.
  const QString readout = window_.ReadoutText();
  // x 1 is the second pixel of its pair, so it reads Y1 but shares U and V with pixel 0.
  EXPECT_TRUE(readout.startsWith("x 1, y 0   Y 112  U 1  V 75   B ")) << readout.toStdString();
  // Record 1 (bytes 2 + 37 i) under the same pointer: U 2, Y1 113, V 76.
  QTest::keyClick(window_.View(), Qt::Key_Right);
  // The pointer has not moved, so the readout must follow the change of record by itself.
  EXPECT_TRUE(window_.ReadoutText().startsWith("x 1, y 0   Y 113  U 2  V 76   B "))
      << window_.ReadoutText().toStdString();
  window_.ShowRecord(4);  // RAW-10
  Hover(0, 2, 1);
  const LoadedFrame& frame = *window_.Shown(0);
  // Pixel (2, 1) is sample 6 + 2 = 8, in bytes 16 and 17, high byte first. With seed 5 these are
  // 85 and 122, so the word is 0x557A: its low ten bits are 378, and dropping two of them gives 94
  // for B.
  const uint32_t word = frame.raw[2 * (6 + 2)] * 256u + frame.raw[2 * (6 + 2) + 1];
  EXPECT_TRUE(window_.ReadoutText().contains(QString("10-bit %1").arg(word & 0x3FF)))
      << window_.ReadoutText().toStdString();
  EXPECT_TRUE(window_.ReadoutText().contains(QString("B %1").arg((word >> 2) & 0xFF)));
}

TEST_F(ViewerWindowTest, ZoomGoesFromFitTo32xWithSquarePixels) {
  Open(path_);
  FrameView* view = window_.View();
  view->SetZoom(0);
  const double fit = view->Scale();
  // Fitting picks a whole scale, which keeps the image pixels square and equal in size.
  EXPECT_EQ(fit, std::floor(fit));
  view->ZoomIn();
  EXPECT_EQ(view->Scale(), std::min(fit + 1, 32.0));
  // A zoom above the limit is clamped to 32, so the next step out gives 31.
  view->SetZoom(40);
  EXPECT_EQ(view->Scale(), 32);
  view->ZoomOut();
  EXPECT_EQ(view->Scale(), 31);
  view->SetZoom(3);
  QImage shown = view->viewport()->grab().toImage();
  int image = 0;
  int x = 0;
  int y = 0;
  // Every screen pixel of an image pixel has its colour.
  for (int py = 0; py < shown.height(); ++py) {
    for (int px = 0; px < shown.width(); ++px) {
      // Positions outside the picture have no image pixel to compare with.
      if (!view->PixelAt({px, py}, &image, &x, &y)) continue;
      ASSERT_EQ(shown.pixel(px, py), ImageOf(*window_.Shown(0)).pixel(x, y)) << px << "," << py;
    }
  }
}

TEST_F(ViewerWindowTest, TypeAndFlipMenusDecodeAsChosenAndTheHistogramFollows) {
  Open(path_);
  ActionNamed("RAW-8 (2)")->trigger();
  // The chosen type overrides the UYVY-8 of record 0 until kOwnType is triggered. The histogram
  // goes from one channel of 256 counts to three channels.
  EXPECT_EQ(window_.Shown(0)->type, 2);
  ASSERT_EQ(window_.Histogram()->Channels().size(), 1u);
  EXPECT_EQ(window_.Histogram()->Channels()[0].counts.size(), 256u);
  Action(ViewerText::kOwnType)->trigger();
  EXPECT_EQ(window_.Shown(0)->type, 0);
  EXPECT_EQ(window_.Histogram()->Channels().size(), 3u);
  const std::vector<uint8_t> upright = window_.Shown(0)->bgr;
  Action(ViewerText::kFlip)->trigger();
  EXPECT_FALSE(window_.Shown(0)->flipVertical);
  // The decoded bytes themselves must change, so the flip belongs to decoding and not just to
  // painting.
  EXPECT_NE(window_.Shown(0)->bgr, upright);
  // Record 4 is RAW-10, whose single samples a Bayer order such as RGGB can turn into colour.
  window_.ShowRecord(4);
  ActionNamed("RGGB")->trigger();
  EXPECT_TRUE(window_.Shown(0)->demosaiced);
}

TEST_F(ViewerWindowTest, ComparesTwoCapturesAndMarksTheFramesThatDiffer) {
  std::vector<uint8_t> changed = torvex_test::GappedCapture();
  // Skips two whole records and the header of record 2, then hits the Y1 of its first pair. That
  // byte is 3 + 37 * 3 = 114, and flipping 0x10 makes it 98, hence the largest difference of 16
  // below.
  changed[2 * 56 + 40 + 3] ^= 0x10;
  const std::string other = dir_.Path("changed.frm");
  torvex_test::WriteBytes(other, changed);
  Open(path_);
  // With the same file in both slots each record compares as equal, shown as ∞, even the one cut
  // short.
  Open(path_, 1);
  for (std::size_t r = 0; r < 7; ++r) {
    window_.ShowRecord(r);
    EXPECT_TRUE(window_.ComparisonText().contains("∞")) << window_.ComparisonText().toStdString();
  }
  QTRY_VERIFY(window_.Scan()->Done());
  EXPECT_TRUE(window_.Differing().empty());
  Open(other, 1);
  // Found by the scan before any of them is shown.
  QTRY_VERIFY(window_.Scan()->Done());
  EXPECT_EQ(window_.Differing(), std::vector<std::size_t>{2});
  // Showing the records must neither add to the scan's result nor list record 2 twice.
  for (std::size_t r = 0; r < 7; ++r) window_.ShowRecord(r);
  EXPECT_EQ(window_.Differing(), std::vector<std::size_t>{2});
  window_.ShowRecord(2);
  EXPECT_TRUE(window_.ComparisonText().contains("largest difference 16 (raw samples)"))
      << window_.ComparisonText().toStdString();
  Action(ViewerText::kDifference)->trigger();
  Hover(0, 1, 0);
  EXPECT_EQ(window_.ReadoutText().count('\n'), 1);  // both captures' values
  // Paired by frame number: record 3 (frame 15) of one against a capture
  // without records 0 and 1.
  const std::vector<uint8_t> bytes = torvex_test::GappedCapture();
  // The shortened file holds frames 12, 15, 16, 17 and 18. By frame number, record 3 (frame 15)
  // meets its equal at index 1; by position it meets frame 17, which has another size and type.
  torvex_test::WriteBytes(other, std::vector<uint8_t>(bytes.begin() + 2 * 56, bytes.end()));
  Open(other, 1);
  Action(ViewerText::kByFrameNumber)->trigger();
  window_.ShowRecord(3);
  EXPECT_TRUE(window_.ComparisonText().contains("∞"));
  Action(ViewerText::kByPosition)->trigger();
  EXPECT_FALSE(window_.ComparisonText().contains("∞"));
}

TEST_F(ViewerWindowTest, ExportsThePngThroughTheChooserAndCopiesTheFrame) {
  Open(path_);
  window_.ShowRecord(4);  // RAW-10
  const std::string png = dir_.Path("frame.png");
  // The replacement answers instead of a dialog. It refers to the local `png`, so the previous
  // chooser is put back as soon as the export has run.
  const FileChooser before = CFileDialog::SetFileChooser(
      [&](const FileChooserRequest& request) -> std::optional<std::string> {
        EXPECT_TRUE(request.save);
        return png;
      });
  Action(ViewerText::kExportPng)->trigger();
  CFileDialog::SetFileChooser(before);
  QImage written(QString::fromStdString(png));
  ASSERT_FALSE(written.isNull());
  // Sixteen-bit grey has room for all ten bits of a sample, which an 8-bit picture would lose.
  EXPECT_EQ(written.format(), QImage::Format_Grayscale16);
  EXPECT_EQ(written.size(), QSize(6, 3));
  Action(ViewerText::kCopy)->trigger();
  // The clipboard may hand back another pixel format, so both sides are compared as RGB888.
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888),
            ImageOf(*window_.Shown(0)));
  // The folder does not exist, and the export must report failure.
  EXPECT_FALSE(window_.ExportPng(QString::fromStdString(dir_.Path("missing/frame.png"))));
}

TEST_F(ViewerWindowTest, AFileThatCannotBeOpenedSaysWhyInTheStatusBar) {
  EXPECT_FALSE(window_.OpenFile(QString::fromStdString(dir_.Path("none.frm"))));
  EXPECT_TRUE(window_.StatusText().contains("none.frm"));
  // A failed open leaves no frame, so the header panel keeps its placeholder text.
  EXPECT_EQ(window_.HeaderText(), Text(ViewerText::kNoFrame));
}

// The first non-empty value of LC_ALL, LC_MESSAGES and LANG decides. In the third case "C" in
// LC_ALL therefore wins over a Japanese LANG, and in the fourth LC_MESSAGES wins over en_GB.
TEST(ViewerTexts, JapaneseOrEnglishByTheUsersLocale) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    bool japanese;
  };
  for (const Case& c : {Case{"", "", "ja_JP.UTF-8", true}, Case{"", "", "en_US.UTF-8", false},
                        Case{"C", "", "ja_JP.UTF-8", false}, Case{"", "ja_JP", "en_GB", true},
                        Case{"ja_JP.UTF-8", "C", "C", true}, Case{"", "", "", false}}) {
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(UserWantsJapanese(), c.japanese) << c.all << "/" << c.messages << "/" << c.lang;
  }
  SetViewerJapanese(true);
  EXPECT_EQ(Text(ViewerText::kFlip), QString::fromUtf8("上下反転(&V)"));
  // The language is shared by the whole process, and other tests look for English texts.
  SetViewerJapanese(false);
  EXPECT_EQ(Text(ViewerText::kFlip), "Flip &vertically");
}

}  // namespace
