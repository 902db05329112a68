#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/frm_frame_header.h"
#include "platform/dialog/file_dialog.h"
#include "platform/message/message_box.h"

namespace ui_test {

// Collects the messages shown while it lives; each box is answered OK.
class MessageCapture {
 public:
  struct Shown {
    std::string text;
    unsigned type;
  };
  MessageCapture();
  ~MessageCapture();
  std::vector<std::string> Texts() const;
  std::vector<Shown> shown;
  // Runs inside the box, as a real box would run while it is up.
  std::function<void()> onShow;

 private:
  MessageBoxHandler previous_;
};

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

class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// An FRM file of `frames` RAW-8 records of width x height samples.
void WriteRaw8Frm(const std::string& path, int32_t width, int32_t height, int frames);
std::vector<uint8_t> ReadBytes(const std::string& path);
std::vector<FrmFrameHeader> FrmHeaders(const std::vector<uint8_t>& bytes);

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

}  // namespace ui_test
