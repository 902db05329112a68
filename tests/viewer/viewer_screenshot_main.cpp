// Renders the viewer's window over a small generated capture (a gap, a
// change of size and type, a record cut short): fitted, zoomed in, and in
// Japanese comparing two captures, to PNG files in the folder given, to
// check the look by eye.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "platform/dialog/dialog_fonts.h"
#include "platform/dialog/qt_translations.h"
#include "tests/support/file_bytes.h"
#include "tests/support/frm_records.h"
#include "viewer/frame_view.h"
#include "viewer/viewer_texts.h"
#include "viewer/viewer_window.h"

namespace {

// A UYVY-8 record of moving colour bands.
torvex_test::FrmRecord BandsRecord(int32_t width, int32_t height, int32_t frameNumber) {
  torvex_test::FrmRecord record;
  // The data size stays 0 here and is filled in once all the bytes are pushed.
  record.header = {width, height, 8, 0, 0, frameNumber, 0, 0, {0, 0, 0}};
  for (int32_t y = 0; y < height; ++y) {
    // Two pixels share one U and one V, so each step writes four bytes, U Y V Y, for pixels x and
    // x + 1.
    for (int32_t x = 0; x < width; x += 2) {
      // Each frame number shifts the bands three pixels to the left.
      const double phase = (x + 3 * frameNumber) * 0.03;
      record.data.push_back(static_cast<uint8_t>(128 + 100 * std::sin(phase)));
      // Luma runs from 16 in the top row to 235 in row 239 of 240 (220 * 239 / 240 = 219). Chroma
      // stays within 28 to 228, so no cast wraps.
      record.data.push_back(static_cast<uint8_t>(16 + 220 * y / height));
      record.data.push_back(static_cast<uint8_t>(128 + 100 * std::cos(phase + y * 0.02)));
      record.data.push_back(static_cast<uint8_t>(16 + 220 * y / height));
    }
  }
  record.header.dataSize = static_cast<uint32_t>(record.data.size());
  return record;
}

// Gives 42 records: 0 to 39 are bands, 40 is the RAW-10 ramp, 41 is bands again, cut short.
// `changed` alters a single byte of record 12.
std::vector<uint8_t> CaptureBytes(bool changed) {
  std::vector<torvex_test::FrmRecord> records;
  // Record 19 has frame number 19 and record 20 has 25, which makes the gap.
  for (int32_t n = 0; n < 40; ++n) records.push_back(BandsRecord(320, 240, n < 20 ? n : n + 5));
  torvex_test::FrmRecord raw;
  raw.header = {160, 120, 10, 0, 0, 45, 160 * 120 * 2, 6, {0, 0, 0}};
  for (int32_t i = 0; i < 160 * 120; ++i) {
    // Column 0 gives 0 and column 159 gives 1023, the full ten bits, stored high byte first.
    const int32_t value = (i % 160) * 1023 / 159;
    raw.data.push_back(static_cast<uint8_t>(value >> 8));
    raw.data.push_back(static_cast<uint8_t>(value));
  }
  records.push_back(raw);
  records.push_back(BandsRecord(320, 240, 46));
  // A row takes 640 bytes, so 100 of the 240 rows remain while dataSize still counts them all.
  records.back().data.resize(320 * 2 * 100);
  // Byte 5000 is 520 bytes into row 7, the U of pixels 260 and 261, and moves by 64.
  if (changed) records[12].data[5000] ^= 0x40;
  return torvex_test::FrmBytes(records);
}

// Pending events run first, so that queued layout and painting are done before the grab.
bool Save(QWidget* widget, const QString& path) {
  QApplication::processEvents();
  const bool saved = widget->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "failed", qPrintable(path));
  return saved;
}

// Polls the walk of slot 0 for about a second at most, leaves 150 ms more for other work, then
// shows the current record again.
void Settle(ViewerWindow& window) {
  for (int i = 0; i < 100 && !(window.CaptureAt(0)->WalkDone()); ++i) QTest::qWait(10);
  QTest::qWait(150);
  window.ShowRecord(window.Current());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvex-view-screenshot DIR\n");
    return 2;
  }
  SetViewerJapanese(false);
  QApplication application(argc, argv);
  InstallDialogFonts();
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  // Declared before the windows, so the folder is removed only after they have closed their files.
  QTemporaryDir files;
  const std::string first = files.filePath("capture.frm").toStdString();
  const std::string second = files.filePath("changed.frm").toStdString();
  torvex_test::WriteBytes(first, CaptureBytes(false));
  torvex_test::WriteBytes(second, CaptureBytes(true));
  bool ok = true;
  {
    ViewerWindow window;
    window.show();
    window.OpenFile(QString::fromStdString(first));
    Settle(window);
    window.ShowRecord(19);
    QTest::mouseMove(window.View()->viewport(), window.View()->viewport()->rect().center());
    // Save stands on the left of && so that each picture is still written after an earlier one
    // failed.
    ok = Save(&window, folder + "/viewer.png") && ok;
    window.View()->SetZoom(8);
    QTest::mouseMove(window.View()->viewport(), window.View()->viewport()->rect().center() + QPoint(3, 3));
    ok = Save(&window, folder + "/viewer-zoom8.png") && ok;
    window.ShowRecord(40);
    window.View()->SetZoom(0);
    ok = Save(&window, folder + "/viewer-raw10.png") && ok;
  }
  SetViewerJapanese(true);
  InstallQtTranslations();
  {
    ViewerWindow window;
    window.show();
    window.OpenFile(QString::fromStdString(first));
    window.OpenFile(QString::fromStdString(second), 1);
    Settle(window);
    // Visits all 42 records before settling on 12, the one whose byte differs.
    for (std::size_t r = 0; r < 42; ++r) window.ShowRecord(r);
    window.ShowRecord(12);
    ok = Save(&window, folder + "/viewer-ja-compare.png") && ok;
  }
  return ok ? 0 : 1;
}
