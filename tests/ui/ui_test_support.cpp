#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace ui_test {

MessageCapture::MessageCapture() {
  previous_ = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
    shown.push_back({text, type});
    if (onShow) onShow();
    return IDOK;
  });
}

MessageCapture::~MessageCapture() { SetMessageBoxHandler(previous_); }

std::vector<std::string> MessageCapture::Texts() const {
  std::vector<std::string> texts;
  for (const Shown& box : shown) texts.push_back(box.text);
  return texts;
}

ChooserAnswers::ChooserAnswers() {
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

ChooserAnswers::~ChooserAnswers() { CFileDialog::SetFileChooser(previous_); }

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("torvex-ui-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() { std::filesystem::remove_all(path_); }

void WriteRaw8Frm(const std::string& path, int32_t width, int32_t height, int frames) {
  std::ofstream out(path, std::ios::binary);
  for (int frame = 0; frame < frames; ++frame) {
    FrmFrameHeader header;
    header.width = width;
    header.height = height;
    header.bitDepth = 8;
    header.frameNumber = frame;
    header.dataSize = static_cast<uint32_t>(width * height);
    header.pictureType = 2;  // RAW-8
    const FrmHeaderBytes bytes = SerializeFrmHeader(header);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (int32_t i = 0; i < width * height; ++i)
      out.put(static_cast<char>((i * 37 + frame) & 0xFF));
  }
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<FrmFrameHeader> FrmHeaders(const std::vector<uint8_t>& bytes) {
  std::vector<FrmFrameHeader> headers;
  std::size_t offset = 0;
  while (offset + kFrmHeaderSize <= bytes.size()) {
    FrmHeaderBytes raw;
    std::memcpy(raw.data(), bytes.data() + offset, kFrmHeaderSize);
    headers.push_back(ParseFrmHeader(raw));
    offset += kFrmHeaderSize + headers.back().dataSize;
  }
  return headers;
}

std::optional<AviRate> ReadAviRate(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const auto read32 = [&](std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + i];
    return value;
  };
  for (std::size_t at = 0; at + 40 <= bytes.size(); ++at) {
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
    appeared = true;
    if (inspect) inspect(modal);
    if (modal->isVisible()) QTest::keyClick(modal, Qt::Key_Escape);
  });
  poll.start();
  open();
  poll.stop();
  return appeared;
}

}  // namespace ui_test
