#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog/file_dialog.h"
#include "tests/support/file_bytes.h"
#include "tests/support/frm_records.h"
#include "tests/support/message_capture.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace ui_test {

using torvex_test::FrmHeaders;
using torvex_test::MessageCapture;
using torvex_test::ReadBytes;
using torvex_test::RunCommand;
using torvex_test::TempDir;

// Answers the file choosers opened while it lives from a queue (none =
// cancelled) and records what they were asked to show.
class ChooserAnswers {
 public:
  ChooserAnswers();
  ~ChooserAnswers();
  std::deque<std::optional<std::string>> answers;
  std::vector<FileChooserRequest> requests;

 private:
  FileChooser previous_;
};

// An FRM file of `frames` RAW-8 records of width x height samples.
void WriteRaw8Frm(const std::string& path, int32_t width, int32_t height, int frames);
// An FRM file of `frames` records of picture type `code`, width x height,
// each picture `unit` repeated over its bytes.
void WriteFrmOfType(const std::string& path, int32_t code, int32_t width, int32_t height,
                    int frames, const std::vector<uint8_t>& unit);

// dwScale and dwRate of the first stream header of an AVI file.
struct AviRate {
  uint32_t scale;
  uint32_t rate;
};
std::optional<AviRate> ReadAviRate(const std::string& path);

// Runs `open`; the first modal window it shows is handed to `inspect` and
// then closed with Escape. Gives whether a modal window appeared.
bool WithModalWindow(const std::function<void()>& open,
                     const std::function<void(QWidget*)>& inspect = {});

// Drags `urls` from outside onto `window` and drops them at `pos` (in the
// window's coordinates), through the drag-and-drop events that Qt gives the
// window. Gives whether the drop was taken, and with which action.
struct DropResult {
  bool accepted;
  Qt::DropAction action;
};
DropResult DropUrls(QWidget* window, const QPoint& pos, const QList<QUrl>& urls,
                    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);
// Drags plain text onto `window` at `pos`, as a selection dragged from
// another program.
DropResult DropText(QWidget* window, const QPoint& pos, const QString& text);

// The URL of a local file named by UTF-8 bytes.
QUrl FileUrl(const std::string& path);

}  // namespace ui_test
