/*
 * Builds small capture files on disk and drives Qt windows without a user at the screen. Both FRM
 * writers assemble records in memory and pass them through one serializer. The modal helper
 * depends on a timer firing inside the event loop that the opened window runs. The drop helpers
 * wrap their data and share one routine, which sends an enter event and then a drop or a leave.
 */
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>

#include "frame/picture_type.h"

namespace ui_test {

ChooserAnswers::ChooserAnswers() {
  // The callback holds this object's address, so the object must stay in place until its
  // destructor puts the earlier chooser back.
  previous_ = CFileDialog::SetFileChooser([this](const FileChooserRequest& request) {
    requests.push_back(request);
    std::optional<std::string> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    return answer;
  });
}

// Nested instances must end in reverse order, or a chooser of an object already gone comes back.
ChooserAnswers::~ChooserAnswers() { CFileDialog::SetFileChooser(previous_); }

void WriteRaw8Frm(const std::string& path, int32_t width, int32_t height, int frames) {
  std::vector<torvex_test::FrmRecord> records;
  for (int frame = 0; frame < frames; ++frame) {
    std::vector<uint8_t> samples(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Sample 7 of frame 1 is 7 * 37 + 1 = 260, stored as 4, so neighbouring samples and
      // successive frames differ.
      samples[i] = static_cast<uint8_t>((i * 37 + frame) & 0xFF);
    }
    records.push_back(torvex_test::Raw8Record(width, height, samples));
    records.back().header.frameNumber = frame;
  }
  torvex_test::WriteBytes(path, torvex_test::FrmBytes(records));
}

void WriteFrmOfType(const std::string& path, int32_t code, int32_t width, int32_t height,
                    int frames, const std::vector<uint8_t>& unit) {
  const auto type = static_cast<PictureType>(code);
  std::vector<uint8_t> picture(FrmRowBytes(type, width) * static_cast<uint64_t>(height));
  // The unit runs on across row ends and must not be empty, as its size is the divisor.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = unit[i % unit.size()];
  std::vector<torvex_test::FrmRecord> records;
  for (int frame = 0; frame < frames; ++frame) {
    torvex_test::FrmRecord record;
    record.header.width = width;
    record.header.height = height;
    record.header.bitDepth = FrmBitDepth(type);
    record.header.frameNumber = frame;
    record.header.pictureType = code;
    record.header.dataSize = static_cast<uint32_t>(picture.size());
    record.data = picture;
    records.push_back(std::move(record));
  }
  torvex_test::WriteBytes(path, torvex_test::FrmBytes(records));
}

std::optional<AviRate> ReadAviRate(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const auto read32 = [&](std::size_t at) {
    uint32_t value = 0;
    // Takes the highest byte first, so the little-endian bytes 19 00 00 00 (hex) give 25.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + i];
    return value;
  };
  for (std::size_t at = 0; at + 40 <= bytes.size(); ++at) {
    // The tag and the chunk size take 8 bytes; dwScale lies 20 and dwRate 24 bytes into the header
    // after them, hence 28 and 32. The first match at any byte offset counts.
    if (std::memcmp(bytes.data() + at, "strh", 4) == 0)
      return AviRate{read32(at + 28), read32(at + 32)};
  }
  return std::nullopt;
}

bool WithModalWindow(const std::function<void()>& open,
                     const std::function<void(QWidget*)>& inspect) {
  bool appeared = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || appeared) return;
    // Set before inspect runs, since inspect may spin the event loop and let the timer fire again.
    appeared = true;
    if (inspect) inspect(modal);
    // inspect may have closed the window already.
    if (modal->isVisible()) QTest::keyClick(modal, Qt::Key_Escape);
  });
  poll.start();
  open();
  poll.stop();
  return appeared;
}

namespace {

DropResult Drop(QWidget* window, const QPoint& pos, const QMimeData& data,
                Qt::DropActions actions) {
  QWindow* handle = window->windowHandle();
  // Sent to the QWindow, so that Qt itself finds the child widget under pos; the window needs its
  // native handle by now.
  QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &enter);
  if (!enter.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(handle, &leave);
    return {false, Qt::IgnoreAction};
  }
  QDropEvent drop(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &drop);
  return {drop.isAccepted(), drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction};
}

}  // namespace

DropResult DropUrls(QWidget* window, const QPoint& pos, const QList<QUrl>& urls,
                    Qt::DropActions actions) {
  QMimeData data;
  data.setUrls(urls);
  return Drop(window, pos, data, actions);
}

DropResult DropText(QWidget* window, const QPoint& pos, const QString& text) {
  QMimeData data;
  data.setText(text);
  return Drop(window, pos, data, Qt::CopyAction);
}

QUrl FileUrl(const std::string& path) {
  return QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
}

}  // namespace ui_test
