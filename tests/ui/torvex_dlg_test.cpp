// The main dialog driven as a user drives it: typing, focus, clicks and
// keys, with message boxes and file choosers answered through their seams
// and real conversions underneath.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/dialog/dialog_units.h"
#include "platform/dialog/win_app.h"
#include "res/dialog_templates.h"
#include "res/resource_ids.h"
#include "res/version_info.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_dlg.h"
#include "ui/icon_position.h"
#include "ui/torvex_app.h"
#include "ui/torvex_dlg.h"

namespace {

using ui_test::ChooserAnswers;
using ui_test::MessageCapture;
using ui_test::TempDir;

// Whole message texts, compared exactly. The first three come from the checks before a run, the
// last from a run that succeeded.
constexpr const char* kBadSource = "変換元ファイル名が不正です";
constexpr const char* kBadDestination = "変換先ファイル名が不正です";
constexpr const char* kBadType = "変換先ファイルのタイプが不正です";
constexpr const char* kCompleted = "正常終了しました";
// The items a run writes and blanks again. Their order here carries no meaning; the order in
// PaintRecorder::cleared comes from the paint events.
constexpr int kStatusIds[] = {kStatusFramesDone, kStatusPhase,     kStatusTotal,
                              kStatusSeparator,  kStatusTypeLabel, kStatusTypeName};

// Records every text a label shows when it is painted.
class PaintRecorder : public QObject {
 public:
  // Watches the labels of a dialog whose controls already exist, so the dialog must be created
  // first. Declared after the dialog in each test, the recorder goes away before the labels it
  // points to.
  explicit PaintRecorder(CDialog& dialog) {
    for (const int id : kStatusIds) {
      QWidget* label = dialog.GetDlgItem(id);
      label->installEventFilter(this);
      ids_[label] = id;
    }
  }
  // Runs before the label handles the event and reads the text it is about to draw. Repaints of an
  // unchanged text are recorded again, so a list in painted may hold the same text twice in a row.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const QString text = static_cast<QLabel*>(watched)->text();
      const int id = ids_[watched];
      if (!text.isEmpty()) {
        painted[id].push_back(text.toStdString());
        // Remembers that the item shows something. For paints of "", "0", "", "" the first adds
        // nothing, the second goes to painted, the third to cleared, and the fourth finds nothing
        // left to erase.
        showing_.insert(id);
      } else if (showing_.erase(id)) {
        cleared.push_back(id);
      }
      // Comes after the recording, so a hook sees the lists up to date. It runs inside the paint
      // event, and thus in the middle of a conversion when the run is what caused the paint.
      if (onPaint) onPaint();
    }
    // False passes the event on, so the label still draws itself.
    return false;
  }
  // Texts by item id, in the order they were painted.
  std::map<int, std::vector<std::string>> painted;
  std::vector<int> cleared;  // items painted empty after they showed a text
  // Lets a test act while a run is going on; empty means no action.
  std::function<void()> onPaint;

 private:
  std::map<QObject*, int> ids_;
  // Ids whose last recorded paint had a text.
  std::set<int> showing_;
};

// Builds the dialog with its message boxes and choosers already replaced. Members are destroyed in
// reverse order, so dlg goes first, while the captures and the folder it may refer to still exist.
class TorvexDlgTest : public testing::Test {
 protected:
  // The window has to be active: without that, setFocus gives no real focus, and the focus changes
  // by which path fields are taken over would not happen. A failed ASSERT here skips the test
  // body.
  void SetUp() override {
    dlg.Create();
    QApplication::setActiveWindow(dlg.Window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Window()));
  }

  QWidget* Item(int id) { return dlg.GetDlgItem(id); }

  // Types into a field that has the focus (a fresh text).
  void Type(int id, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(Item(id));
    edit->setFocus();
    // Removes the old text first, so typing "" leaves the field empty instead of unchanged.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
  // Types a path and moves on with Tab, as a user does.
  void Enter(int id, const std::string& text) {
    // Type alone leaves the focus in the field and its text not yet taken over; the Tab makes the
    // dialog put it into Settings(). Tests choose between the two for that difference.
    Type(id, text);
    QTest::keyClick(Item(id), Qt::Key_Tab);
  }
  // Pastes a path (Japanese characters too, which keys cannot type) and
  // moves on with Tab.
  void Paste(int id, const std::string& text) {
    // The focus must be in this field before the Tab, or the key would not take the focus away
    // from it and the new text would stay untaken.
    Item(id)->setFocus();
    qobject_cast<QLineEdit*>(Item(id))->setText(QString::fromStdString(text));
    QTest::keyClick(Item(id), Qt::Key_Tab);
  }
  // The events are delivered directly, so a conversion and its message boxes are over when this
  // returns and the results can be checked on the next line.
  void Click(int id) { QTest::mouseClick(Item(id), Qt::LeftButton); }
  // Looks at the texts the items hold, not at what has been painted; PaintRecorder covers the
  // painting.
  bool StatusBlank() {
    for (const int id : kStatusIds)
      if (!dlg.GetDlgItemText(id).empty()) return false;
    return true;
  }

  // Declared before dlg so that the replacements outlive the dialog. Keep dlg last when adding
  // members.
  MessageCapture messages;
  ChooserAnswers choosers;
  TempDir dir;
  CTorvexDlg dlg;
};

TEST_F(TorvexDlgTest, OpensWithItsDefaultsAndABlankStatusArea) {
  EXPECT_EQ(dlg.Window()->windowTitle(), QStringLiteral("Torvex v1.1.0.0"));
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_FLIP_VERTICAL), BST_CHECKED);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_FRAME_RATE), "30.0");
  EXPECT_EQ(dlg.GetCurSel(IDC_PICTURE_TYPE), 0);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "UYVY");
  const auto* types = static_cast<QComboBox*>(Item(IDC_PICTURE_TYPE));
  EXPECT_EQ(types->count(), 7);
  QStringList texts;
  for (int index = 0; index < types->count(); ++index) texts << types->itemText(index);
  // The order is part of the contract because pictureSelection is the index: 1 is YUY2, 2 is
  // RAW-8, 3 is RAW-10 and 4 is RAW-12 in the tests below.
  EXPECT_EQ(texts, (QStringList{"UYVY", "YUY2", "RAW-8", "RAW-10", "RAW-12", "VYUY", "YVYU"}));
  EXPECT_TRUE(StatusBlank());
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SOURCE_PATH), "");
  // A kind is 0 for AVI, 1 for FRM and -1 while the path is empty or has neither extension.
  EXPECT_EQ(dlg.Settings().sourceKind, -1);
  EXPECT_EQ(dlg.Settings().destinationKind, -1);
  EXPECT_EQ(QApplication::focusWidget(), Item(IDOK));
  EXPECT_FALSE(dlg.Window()->windowIcon().isNull());
  // One icon serves as the large and the small window icon.
  const QList<QSize> iconSizes = dlg.Window()->windowIcon().availableSizes();
  EXPECT_TRUE(iconSizes.contains(QSize(32, 32)));
  EXPECT_TRUE(iconSizes.contains(QSize(16, 16)));
  // The message result carries the address of a QIcon as an integer, so it is cast back and
  // checked for null before use.
  const auto* dragIcon = reinterpret_cast<const QIcon*>(dlg.SendMessage(WM_QUERYDRAGICON));
  ASSERT_NE(dragIcon, nullptr);
  EXPECT_FALSE(dragIcon->isNull());

  const std::vector<CMenu::Item>& menu = dlg.GetSystemMenu()->Items();
  // Fatal on a mismatch, since the lines after it index the items. Item 0 is the close entry,
  // whose text the system menu test checks.
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[1].flags, MF_SEPARATOR);
  EXPECT_EQ(menu[2].id, IDM_ABOUTBOX);
  EXPECT_EQ(menu[2].text, "Torvex のﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

TEST_F(TorvexDlgTest, ChecksRefuseInTheirOrderWithOneMessage) {
  struct Case {
    std::string source, destination, message;
  };
  // The checks go source kind, destination kind, then whether the two differ, and stop at the
  // first refusal: two empty fields complain about the source alone. "clip.Avi" with no
  // destination gets past the source check, so case does not matter. "clip.avi.frm" to "x.frm" is
  // refused as FRM to FRM; going by the first extension it would be a valid AVI to FRM.
  // "clip.frmx" is refused for its type and not as a bad source, so it counts as FRM.
  const std::vector<Case> cases = {
      {"", "", kBadSource},
      {"clip.frm", "", kBadDestination},
      {"clip", "out.avi", kBadSource},
      {"/clips/take.frm.d/clip", "out.avi", kBadSource},  // folders do not count
      {"clip.Avi", "", kBadDestination},
      {"clip.FRM", "out.Frm", kBadType},
      {"clip.frm", "out.frm", kBadType},
      {"a.avi", "b.avi", kBadType},
      {"/clips/take.avi.d/out.frm", "x.frm", kBadType},
      {"clip.avi.frm", "x.frm", kBadType},  // the last extension
      {"clip.frmx", "x.frm", kBadType},
      {"clip.frm.avi", "x.avi", kBadType},  // the last extension decides
  };
  for (const Case& c : cases) {
    // One dialog serves all the cases. Both fields are rewritten each time and the messages are
    // emptied, so the count below belongs to this case.
    messages.shown.clear();
    Enter(IDC_SOURCE_PATH, c.source);
    Enter(IDC_DESTINATION_PATH, c.destination);
    Click(IDOK);
    // Also guards the access to shown[0].
    ASSERT_EQ(messages.shown.size(), 1u) << c.source << " " << c.destination;
    EXPECT_EQ(messages.shown[0].text, c.message) << c.source << " " << c.destination;
    EXPECT_EQ(messages.shown[0].type, MB_ICONEXCLAMATION);
  }
}

TEST_F(TorvexDlgTest, RefusedConvertStillTakesFlipRateAndPictureType) {
  // The box starts checked, so one click turns the flip off and gives the 0 expected below.
  Click(IDC_FLIP_VERTICAL);
  // No Tab follows: the rate is read from the field when Convert starts, 25 becoming 25000
  // thousandths.
  Type(IDC_FRAME_RATE, "25");
  dlg.SetCurSel(IDC_PICTURE_TYPE, 3);
  auto* combo = static_cast<QComboBox*>(Item(IDC_PICTURE_TYPE));
  combo->setFocus();
  QTest::keyClick(combo->lineEdit(), Qt::Key_Return);  // Enter in the list's field converts
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kBadSource});
  // Return in an editable combo box can add the field's text as a new item; the list must keep its
  // seven.
  EXPECT_EQ(combo->count(), 7);
  EXPECT_EQ(dlg.Settings().flipVertical, 0);
  EXPECT_EQ(dlg.Settings().frameRateMilli, 25000u);
  EXPECT_EQ(dlg.Settings().pictureSelection, 3);
}

// Enter in a path field converts what it shows: the field is taken over
// first, as leaving it does.
TEST_F(TorvexDlgTest, EnterInAPathFieldTakesOverWhatWasTypedFirst) {
  const std::string source = dir.Path("a.frm");
  // A real capture, because the second Return below gets through the checks and converts it.
  ui_test::WriteRaw8Frm(source, 4, 2, 1);
  Type(IDC_SOURCE_PATH, source);
  QTest::keyClick(Item(IDC_SOURCE_PATH), Qt::Key_Return);
  // Complaining about the destination proves that the source was taken over before the checks ran.
  // Had the old empty path been used, the message would have been kBadSource.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kBadDestination});
  EXPECT_EQ(dlg.Settings().sourcePath, source);
  EXPECT_EQ(dlg.Settings().sourceKind, 1);

  Type(IDC_DESTINATION_PATH, dir.Path("out.avi"));
  QTest::keyClick(Item(IDC_DESTINATION_PATH), Qt::Key_Return);
  // The messages were not cleared in between, so the first refusal is still at the front.
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kBadDestination, kCompleted}));
  EXPECT_EQ(dlg.Settings().destinationKind, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("out.avi")));
}

TEST_F(TorvexDlgTest, SourceChooserTakesTheChosenPath) {
  // Answers are used up in order, one per chooser; nullopt stands for a cancelled one.
  choosers.answers = {std::string("/data/clip.avi"), std::nullopt};
  Click(IDC_BROWSE_SOURCE);
  ASSERT_EQ(choosers.requests.size(), 1u);
  const FileChooserRequest& request = choosers.requests[0];
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.title, QStringLiteral("Input file name key-in or select"));
  EXPECT_EQ(request.nameFilters, QStringList{"FRM File(*.frm) or AVI File (*.avi) (*.frm *.avi)"});
  EXPECT_TRUE(request.fileMustExist);
  EXPECT_EQ(request.defaultSuffix, QStringLiteral("torvex"));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SOURCE_PATH), "/data/clip.avi");
  EXPECT_EQ(dlg.Settings().sourcePath, "/data/clip.avi");
  // A chosen path is taken over at once, with its kind, without the field having to gain and lose
  // the focus.
  EXPECT_EQ(dlg.Settings().sourceKind, 0);

  Click(IDC_BROWSE_SOURCE);  // cancelled: nothing changes
  EXPECT_EQ(dlg.Settings().sourcePath, "/data/clip.avi");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SOURCE_PATH), "/data/clip.avi");
}

TEST_F(TorvexDlgTest, DestinationChooserFollowsTheSourceKind) {
  // The filter is derived from the source's kind, so while that is -1 there is nothing to offer
  // and the button does nothing.
  Click(IDC_BROWSE_DESTINATION);  // no source yet: no chooser
  EXPECT_TRUE(choosers.requests.empty());

  struct Case {
    std::string source;
    QString filter;
    std::string chosen;
    FileKind kind;
  };
  // Each source offers the opposite kind: "in.frm" is kind 1, so the filter names AVI and the
  // chosen "/o/out.avi" gives kind 0; "in.avi" runs the other way.
  for (const Case& c : {Case{"in.frm", "AVI File (*.avi) (*.avi)", "/o/out.avi", 0},
                        Case{"in.avi", "FRM File (*.frm) (*.frm)", "/o/out.frm", 1}}) {
    choosers.requests.clear();
    choosers.answers = {c.chosen};
    Enter(IDC_SOURCE_PATH, c.source);
    Click(IDC_BROWSE_DESTINATION);
    ASSERT_EQ(choosers.requests.size(), 1u);
    const FileChooserRequest& request = choosers.requests[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.nameFilters, QStringList{c.filter});
    EXPECT_EQ(request.title, QStringLiteral("Output file name key-in or select"));
    EXPECT_FALSE(request.fileMustExist);  // a new file can be named
    EXPECT_TRUE(request.confirmOverwrite);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DESTINATION_PATH), c.chosen);
    EXPECT_EQ(dlg.Settings().destinationKind, c.kind);
  }
  // The single answer of the last case is used up, so this chooser returns nothing and the path
  // from that case stays.
  Click(IDC_BROWSE_DESTINATION);  // cancelled
  EXPECT_EQ(dlg.Settings().destinationPath, "/o/out.frm");
}

TEST_F(TorvexDlgTest, FrameRateTextBecomesTheAviRateInThousandthsOrARateError) {
  const std::string source = dir.Path("in.frm");
  ui_test::WriteRaw8Frm(source, 4, 2, 1);
  struct Case {
    std::string text;
    uint32_t milli;
    bool written;
  };
  // The leading number counts, so "30fps" gives 30000. The product with 1000 is cut, not rounded:
  // 1.001 has no exact binary form, lands just under 1001 and becomes 1000. A negative rate wraps
  // in 32 bits, -30 giving 4294967296 - 30000 = 4294937296, and is refused, as are the zeros from
  // an empty field and from "inf".
  const std::vector<Case> cases = {
      {"30.0", 30000, true}, {"29.97", 29970, true}, {"30fps", 30000, true},
      {"1.001", 1000, true}, {"", 0, false},         {"-30", 4294937296u, false},
      {"inf", 0, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    messages.shown.clear();
    // A new name for each case; with a shared one, the file of an earlier success would spoil the
    // check that a refused rate writes nothing.
    const std::string destination = dir.Path("out" + std::to_string(index++) + ".avi");
    Enter(IDC_SOURCE_PATH, source);
    Enter(IDC_DESTINATION_PATH, destination);
    Type(IDC_FRAME_RATE, c.text);
    Click(IDOK);
    // The converted value lands in Settings() even when the run then refuses it.
    EXPECT_EQ(dlg.Settings().frameRateMilli, c.milli) << c.text;
    if (c.written) {
      EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted}) << c.text;
      // The AVI header stores the rate as a fraction, so 29970 over 1000 stands for 29.97 frames a
      // second.
      const auto rate = ui_test::ReadAviRate(destination);
      ASSERT_TRUE(rate) << c.text;
      EXPECT_EQ(rate->rate, c.milli);
      EXPECT_EQ(rate->scale, 1000u);
    } else {
      EXPECT_EQ(messages.Texts(), std::vector<std::string>{"フレームレート設定エラー発生です"})
          << c.text;
      EXPECT_FALSE(std::filesystem::exists(destination));
    }
    // Holds after success and failure alike.
    EXPECT_TRUE(StatusBlank());
  }
}

TEST_F(TorvexDlgTest, ConvertsFrmToAviWithALiveStatusArea) {
  const std::string source = dir.Path("in.frm");
  const std::string destination = dir.Path("out.avi");
  ui_test::WriteRaw8Frm(source, 6, 4, 3);
  PaintRecorder recorder(dlg);
  // Window events keep being handled while the run goes on.
  QTimer windowEvent;
  // Together with the hook below this proves that the run lets the event loop turn. A paint during
  // the run starts the timer with no delay, and its timeout counts only if the handler is still
  // active then. If events were held back until the end, the timeout would find IsInHandler()
  // false.
  windowEvent.setSingleShot(true);
  bool handledDuringRun = false;
  QObject::connect(&windowEvent, &QTimer::timeout, [&] { handledDuringRun = dlg.IsInHandler(); });
  recorder.onPaint = [&] {
    // A timer already waiting is left alone, since a restart at each paint could keep pushing its
    // timeout back.
    if (dlg.IsInHandler() && !windowEvent.isActive() && !handledDuringRun) windowEvent.start(0);
  };
  std::vector<std::string> statusAtCompletion;
  // Reads the status while the completion box is up, which shows that the area is blanked after
  // the box and not before it.
  messages.onShow = [&] { statusAtCompletion.push_back(dlg.GetDlgItemText(kStatusFramesDone)); };

  Enter(IDC_SOURCE_PATH, source);
  Enter(IDC_DESTINATION_PATH, destination);
  Click(IDOK);

  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});
  EXPECT_EQ(messages.shown[0].type, MB_OK);
  EXPECT_EQ(statusAtCompletion, std::vector<std::string>{"2"});  // the run's last count
  EXPECT_TRUE(StatusBlank());
  // The busy cursor of the run must have been taken back.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Painted while the run was going, before it returned.
  EXPECT_EQ(recorder.painted[kStatusPhase],
            (std::vector<std::string>{"FRMファイル解析中", "FRM->AVI変換中"}));
  // The count starts at 0 and is the number of frames before the current one, so three frames end
  // at 2 while the total says 3.
  EXPECT_EQ(recorder.painted[kStatusFramesDone], (std::vector<std::string>{"0", "0", "1", "2"}));
  EXPECT_EQ(recorder.painted[kStatusTotal].back(), "3");
  EXPECT_EQ(recorder.painted[kStatusTypeName], std::vector<std::string>{"RAW-8"});
  EXPECT_TRUE(handledDuringRun);
  // In the order of painting, with each of the six items going blank once.
  EXPECT_EQ(recorder.cleared,
            (std::vector<int>{kStatusFramesDone, kStatusTotal, kStatusPhase, kStatusSeparator,
                              kStatusTypeLabel, kStatusTypeName}));

  // A second opinion from outside the program: -count_frames makes ffprobe decode the stream, so
  // the 3 stands for frames that can be read and not just for a header field.
  const std::string probe = ui_test::RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,nb_read_frames -of csv=p=0 '" +
      destination + "'");
  EXPECT_EQ(probe, "6,4,3\n");
}

TEST_F(TorvexDlgTest, ConvertsAnFfmpegAviToFrm) {
  const std::string source = dir.Path("in.avi");
  const std::string destination = dir.Path("out.frm");
  // Three uncompressed BGR frames of 8 by 4. The assertion stops the test here when ffmpeg is
  // missing or fails, before the dialog could be blamed.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=8x4:rate=5 -frames:v 3 "
                         "-c:v rawvideo -pix_fmt bgr24 '" +
                         source + "'")
                            .c_str()),
            0);
  PaintRecorder recorder(dlg);
  Enter(IDC_SOURCE_PATH, source);
  Enter(IDC_DESTINATION_PATH, destination);
  dlg.SetCurSel(IDC_PICTURE_TYPE, 1);  // YUY2
  Click(IDOK);

  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});
  EXPECT_TRUE(StatusBlank());
  // This direction has a single phase, where FRM to AVI first analyses the capture.
  EXPECT_EQ(recorder.painted[kStatusPhase], std::vector<std::string>{"AVI->FRM変換中"});
  // One header for each frame record, so the size below is the number of frames written.
  const std::vector<FrmFrameHeader> headers = ui_test::FrmHeaders(ui_test::ReadBytes(destination));
  ASSERT_EQ(headers.size(), 3u);
  for (const FrmFrameHeader& header : headers) {
    EXPECT_EQ(header.width, 8);
    EXPECT_EQ(header.height, 4);
    // The list and the file number the types differently: index 1 in the list is written as code
    // 3.
    EXPECT_EQ(header.pictureType, 3);  // YUY2-8
  }
}

TEST_F(TorvexDlgTest, ComboWithoutASelectionPassesMinusOne) {
  const std::string source = dir.Path("in.frm");
  ui_test::WriteRaw8Frm(source, 4, 2, 1);
  Enter(IDC_SOURCE_PATH, source);
  Enter(IDC_DESTINATION_PATH, dir.Path("out.avi"));
  auto* combo = static_cast<QComboBox*>(Item(IDC_PICTURE_TYPE));
  combo->setFocus();
  combo->lineEdit()->selectAll();
  // Emptying the field of the editable list leaves no item selected, which Convert reads as -1.
  QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
  Click(IDOK);
  EXPECT_EQ(dlg.Settings().pictureSelection, -1);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});  // the records' own type
  EXPECT_EQ(combo->count(), 7);
}

TEST_F(TorvexDlgTest, FailedRunShowsOnlyItsOwnMessageAndClearsTheStatus) {
  // The kind comes from the name alone, so a path to no file passes the checks and fails when the
  // run opens it.
  Enter(IDC_SOURCE_PATH, dir.Path("missing.frm"));
  Enter(IDC_DESTINATION_PATH, dir.Path("out.avi"));
  Click(IDOK);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"FRMファイルオープンエラー発生です"});
  // The run's own errors use the exclamation icon, unlike the stop icon of an exception reported
  // by the framework.
  EXPECT_EQ(messages.Types(), std::vector<unsigned>{MB_OK | MB_ICONEXCLAMATION});
  EXPECT_TRUE(StatusBlank());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TorvexDlgTest, FileExceptionFromARunIsReportedByTheFramework) {
  // Opens, but every read fails with EIO.
  const std::string source = dir.Path("unreadable.frm");
  // The link gives the unreadable file a name ending in .frm, without which the source check would
  // refuse it before any read.
  std::filesystem::create_symlink("/proc/self/mem", source);
  Enter(IDC_SOURCE_PATH, source);
  Enter(IDC_DESTINATION_PATH, dir.Path("out.avi"));
  Click(IDOK);
  ASSERT_EQ(messages.shown.size(), 1u);
  // The stop icon and the path in the text tell this report from the messages of the run itself.
  EXPECT_EQ(messages.shown[0].type, MB_ICONSTOP);
  EXPECT_EQ(messages.shown[0].text,
            source + " へのアクセス中にハードウェア I/O エラーが報告されました。");
  // The exception leaves the run halfway, so both the busy cursor and the handler mark have to be
  // undone on that way out too.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(dlg.IsInHandler());
}

TEST_F(TorvexDlgTest, NeitherASecondConvertNorClosingDuringARun) {
  const std::string source = dir.Path("in.frm");
  ui_test::WriteRaw8Frm(source, 4, 2, 2);
  Enter(IDC_SOURCE_PATH, source);
  Enter(IDC_DESTINATION_PATH, dir.Path("out.avi"));
  PaintRecorder recorder(dlg);
  // At each paint of a status item during the run, tries to start a second one and to close the
  // dialog in two ways. The IsInHandler() test keeps paints outside the run from doing the same.
  recorder.onPaint = [&] {
    if (!dlg.IsInHandler()) return;
    Click(IDOK);
    QTest::keyClick(dlg.Window(), Qt::Key_Escape);
    dlg.Window()->close();
  };
  Click(IDOK);
  // Paints from here on must not click or close anything.
  recorder.onPaint = nullptr;
  // A nested run would have added a message of its own.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});
  EXPECT_TRUE(dlg.Window()->isVisible());
}

// A path field can lose the focus while the run goes on (a switch to another
// window) with a text other than the one Convert took over (an input
// method's late commit): the run keeps the destination it checked against
// its source.
TEST_F(TorvexDlgTest, FocusLostDuringARunDoesNotRedirectItsOutput) {
  const std::string source = dir.Path("in.frm");
  const std::string destination = dir.Path("out.avi");
  ui_test::WriteRaw8Frm(source, 4, 2, 2);
  // Kept for comparison: if the run followed the changed field, it would write over its own
  // source.
  const std::vector<uint8_t> sourceBytes = ui_test::ReadBytes(source);
  Enter(IDC_SOURCE_PATH, source);
  // Type and not Enter: the field must keep the focus, so that Return converts from it and the
  // loss of activation below is a real loss of focus.
  Type(IDC_DESTINATION_PATH, destination);
  PaintRecorder recorder(dlg);
  recorder.onPaint = [&] {
    // Acts once: after the first pass no window is active and the hook returns early.
    if (!dlg.IsInHandler() || !QApplication::activeWindow()) return;
    // The text changes before the window is deactivated, so the focus loss finds the new text to
    // take over.
    qobject_cast<QLineEdit*>(Item(IDC_DESTINATION_PATH))->setText(QString::fromStdString(source));
    QApplication::setActiveWindow(nullptr);
  };
  QTest::keyClick(Item(IDC_DESTINATION_PATH), Qt::Key_Return);
  recorder.onPaint = nullptr;
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});
  // The settings already hold the new path while the file went to the old one, so the run must
  // work from its own copy of the paths.
  EXPECT_EQ(dlg.Settings().destinationPath, source);  // taken over for the next Convert
  EXPECT_EQ(ui_test::ReadBytes(source), sourceBytes);
  EXPECT_TRUE(std::filesystem::exists(destination));
}

TEST_F(TorvexDlgTest, TheUsersChoiceOfTypeIsKeptAndAnAviSourceUndoesOnlyACaptures) {
  const std::string yuy2 = dir.Path("yuy2.frm");
  ui_test::WriteFrmOfType(yuy2, 3, 4, 2, 1, {200, 128, 200, 128});
  // Opening a FIFO for reading normally blocks until a writer comes. Looking into the capture for
  // its type must not hang the dialog on one.
  ASSERT_EQ(mkfifo(dir.Path("live.frm").c_str(), 0600), 0);
  auto* combo = static_cast<QComboBox*>(Item(IDC_PICTURE_TYPE));

  // Leaving the field reads the capture's type and moves the list from its initial UYVY to YUY2.
  Enter(IDC_SOURCE_PATH, yuy2);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "YUY2");
  Enter(IDC_SOURCE_PATH, dir.Path("clip.avi"));
  // The file need not exist; an AVI name is enough to put the list back to where it was before the
  // capture moved it.
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "UYVY");
  Enter(IDC_SOURCE_PATH, yuy2);
  Enter(IDC_SOURCE_PATH, dir.Path("missing.frm"));  // cannot be read: the list stays
  Enter(IDC_SOURCE_PATH, dir.Path("live.frm"));     // a FIFO without a writer: no wait
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "YUY2");

  combo->setFocus();
  // One step down from YUY2 at index 1 is RAW-8 at index 2. From here on neither an AVI source nor
  // another capture may move the list.
  QTest::keyClick(combo, Qt::Key_Down);  // the user's own choice: RAW-8
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "RAW-8");
  Enter(IDC_SOURCE_PATH, dir.Path("clip.avi"));
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "RAW-8");
  Enter(IDC_SOURCE_PATH, yuy2);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "RAW-8");
  Enter(IDC_DESTINATION_PATH, dir.Path("out.avi"));
  Click(IDOK);
  // The chosen index is passed on although the capture itself holds YUY2.
  EXPECT_EQ(dlg.Settings().pictureSelection, 2);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});
}

// Runs `command` through the main dialog and tells whether an about box
// with the version text came up.
bool AboutBoxFor(CTorvexDlg& dlg, unsigned command) {
  // SendMessage returns after the box is closed, so the window is examined from inside its modal
  // loop. A box with a wrong title or version fails the test there, whatever the result returned
  // here.
  return ui_test::WithModalWindow([&] { dlg.SendMessage(WM_SYSCOMMAND, command); },
                                  [](QWidget* window) {
                                    EXPECT_EQ(window->windowTitle(),
                                              QStringLiteral("Torvexのﾊﾞｰｼﾞｮﾝ情報"));
                                    bool versionShown = false;
                                    // One matching label among all of them is enough.
                                    for (auto* label : window->findChildren<QLabel*>())
                                      versionShown |= label->text() == "Torvex Version 1.1.0.0";
                                    EXPECT_TRUE(versionShown);
                                  });
}

TEST_F(TorvexDlgTest, AboutBoxForSystemCommands0x10To0x1F) {
  // The low four bits of a system command do not count: 0x1F & 0xFFF0 is 0x10, the about command.
  for (unsigned command = 0x10; command <= 0x1F; ++command)
    EXPECT_TRUE(AboutBoxFor(dlg, command)) << command;
  // Neighbours on both sides, 0x0F masking to 0x00 and 0x20 staying 0x20, and two values that
  // share the low byte 0x10 but have higher bits set, which must not be dropped.
  for (const unsigned command : {0x00u, 0x0Fu, 0x20u, 0x110u, 0xF010u})
    EXPECT_FALSE(AboutBoxFor(dlg, command)) << command;
  EXPECT_TRUE(dlg.Window()->isVisible());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TorvexDlgTest, SystemMenuOnTheBackgroundAndOnAltSpace) {
  // A right click on the background, and Alt+Space from a button and from a text field, which must
  // not take the key as input.
  const std::vector<std::function<void()>> opens = {
      [&] {
        const QPoint inside(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside,
                                dlg.Window()->mapToGlobal(inside));
        QApplication::sendEvent(dlg.Window(), &event);
      },
      [&] { QTest::keyClick(Item(IDOK), Qt::Key_Space, Qt::AltModifier); },
      [&] { QTest::keyClick(Item(IDC_SOURCE_PATH), Qt::Key_Space, Qt::AltModifier); },
  };
  for (std::size_t i = 0; i < opens.size(); ++i) {
    SCOPED_TRACE(i);
    // The menu and the about box of the round before may have left another window active.
    QApplication::setActiveWindow(dlg.Window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.Window()));
    const auto& open = opens[i];
    QStringList items;
    QString aboutTitle;
    // The opening call blocks in the loops of the menu and then of the box, so a repeating timer
    // has to work them from inside: one tick reads the menu and presses A, a later one finds the
    // box, notes its title and presses Escape.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The texts are appended at each tick that finds a menu, so the exact list expected below
      // also shows that the first key press closed it.
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) items << action->text();
        QTest::keyClick(menu, Qt::Key_A);  // the about item's mnemonic
      } else if (QWidget* modal = QApplication::activeModalWidget()) {
        aboutTitle = modal->windowTitle();
        QTest::keyClick(modal, Qt::Key_Escape);
      }
    });
    poll.start();
    open();
    poll.stop();
    EXPECT_EQ(items, (QStringList{"閉じる(&C)\tAlt+F4", "", "Torvex のﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
    EXPECT_EQ(aboutTitle, QStringLiteral("Torvexのﾊﾞｰｼﾞｮﾝ情報"));
  }
  EXPECT_TRUE(dlg.Window()->isVisible());
}

TEST(TorvexDlgModal, ExitEscapeAndTheCloseBoxEndTheDialog) {
  const std::vector<std::function<void(CTorvexDlg&)>> ends = {
      [](CTorvexDlg& dlg) { QTest::mouseClick(dlg.GetDlgItem(IDCANCEL), Qt::LeftButton); },
      [](CTorvexDlg& dlg) { QTest::keyClick(dlg.GetDlgItem(IDC_SOURCE_PATH), Qt::Key_Escape); },
      [](CTorvexDlg& dlg) { dlg.Window()->close(); },
  };
  MessageCapture messages;
  for (const auto& end : ends) {
    CTorvexDlg dlg;
    // Queued before DoModal, which blocks; the timer fires inside its loop, when the controls that
    // end() needs exist.
    QTimer::singleShot(0, [&] { end(dlg); });
    // All three ways give the same result, and DoModal creates the window itself, so there is no
    // Create() before it.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST(TorvexApp, InitInstanceRunsTheMainDialogAndReturnsFalse) {
  CTorvexApp app;
  // Constructing the object is what registers it as the application.
  ASSERT_EQ(AfxGetApp(), &app);
  CDialog* mainDuringRun = nullptr;
  QTimer::singleShot(0, [&] {
    // The main window is set only while InitInstance runs, so it has to be read from within,
    // before Escape ends the dialog.
    mainDuringRun = AfxGetMainWnd();
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
  });
  // False means that no message loop is to follow: the work was done in the modal dialog.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_NE(mainDuringRun, nullptr);
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

// The paths a file manager or a shell hands over: spaces and Japanese
// characters included.
class CommandLineTest : public testing::Test {
 protected:
  // The file helpers do not make folders, so this one has to exist before a test writes into it.
  void SetUp() override { std::filesystem::create_directory(dir.Path("撮影 日")); }
  std::string Path(const std::string& name) { return dir.Path("撮影 日/" + name); }

  MessageCapture messages;
  TempDir dir;
};

TEST_F(CommandLineTest, PathsAreFilledAndTakenOverAsIfTypedAndLeft) {
  std::ofstream(Path("take 1.avi")) << "AVI";  // exists: given by the user, so kept
  struct Case {
    std::vector<std::string> arguments;
    std::string source, destination;
    FileKind sourceKind, destinationKind;
  };
  // A third path is ignored. "notes.txt" still fills the source field, but its kind stays -1, so
  // no destination is proposed and no message appears.
  const std::vector<Case> cases = {
      {{}, "", "", -1, -1},
      // Alone, but "take 1.avi" exists: no destination proposed.
      {{Path("take 1.frm")}, Path("take 1.frm"), "", 1, -1},
      {{Path("take 1.frm"), Path("take 1.avi")}, Path("take 1.frm"), Path("take 1.avi"), 1, 0},
      {{Path("クリップ.avi"), Path("out.frm"), Path("extra")},
       Path("クリップ.avi"),
       Path("out.frm"),
       0,
       1},
      {{Path("notes.txt")}, Path("notes.txt"), "", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "none" : c.arguments[0]);
    CTorvexDlg dlg;
    // Given before Create(), which fills the fields from them.
    dlg.SetCommandLinePaths(c.arguments);
    dlg.Create();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SOURCE_PATH), c.source);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DESTINATION_PATH), c.destination);
    EXPECT_EQ(dlg.Settings().sourcePath, c.source);
    EXPECT_EQ(dlg.Settings().destinationPath, c.destination);
    EXPECT_EQ(dlg.Settings().sourceKind, c.sourceKind);
    EXPECT_EQ(dlg.Settings().destinationKind, c.destinationKind);
    // Asks the window and not QApplication, since these dialogs are not activated and the
    // application may have no focus widget.
    EXPECT_EQ(dlg.Window()->focusWidget(), dlg.GetDlgItem(IDOK));
  }
  EXPECT_TRUE(messages.shown.empty());
  // Still the three bytes written above, so naming an existing destination does not touch it.
  EXPECT_EQ(ui_test::ReadBytes(Path("take 1.avi")).size(), 3u);
}

TEST_F(CommandLineTest, ASourceAloneGetsTheOtherKindBesideItAndNothingConvertsBeforeConvert) {
  const std::string source = Path("take 1.frm");
  ui_test::WriteRaw8Frm(source, 4, 2, 1);
  CTorvexDlg dlg;
  dlg.SetCommandLinePaths({source});
  dlg.Create();
  // The same folder and name with the other extension, proposed because no such file exists yet.
  EXPECT_EQ(dlg.GetDlgItemText(IDC_DESTINATION_PATH), Path("take 1.avi"));
  EXPECT_EQ(dlg.Settings().destinationKind, 0);
  // The proposal is text in a field; the file comes with the click below.
  EXPECT_FALSE(std::filesystem::exists(Path("take 1.avi")));
  EXPECT_TRUE(messages.shown.empty());

  QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});
  EXPECT_TRUE(std::filesystem::exists(Path("take 1.avi")));
}

TEST(TorvexApp, InitInstanceHandsTheCommandLineToTheMainDialog) {
  CTorvexApp app;
  app.m_arguments = {"/data/撮影 1/take 1.frm", "/data/out.avi"};
  std::string source, destination;
  // Both fields exist only during InitInstance, so they are copied out before Escape closes the
  // dialog.
  QTimer::singleShot(0, [&] {
    source = AfxGetMainWnd()->GetDlgItemText(IDC_SOURCE_PATH);
    destination = AfxGetMainWnd()->GetDlgItemText(IDC_DESTINATION_PATH);
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
  });
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(source, "/data/撮影 1/take 1.frm");
  EXPECT_EQ(destination, "/data/out.avi");
}

// The way a file manager opens a capture: the list shows the first record's
// type, so a Convert that leaves the list alone decodes the capture as what
// it is. YUY2 grey 200 read as the initial UYVY would come out coloured.
TEST_F(CommandLineTest, TheListShowsTheCapturesOwnTypeAndConvertDecodesIt) {
  struct Case {
    int32_t code;
    std::vector<uint8_t> unit;
    std::string listText;
    int selection;
    std::string shownType;
    char grey;
  };
  // Neutral chroma of 128 makes the YUV cases grey at their luma, 200 or 0xC8. For RAW-12 the
  // sample 0xC80 loses its low four bits and is 0xC8 as well. RGB-565 and YUY2-16 have no entry in
  // the list, so it goes blank with selection -1, and the run uses the type in the records.
  const std::vector<Case> cases = {
      {3, {200, 128, 200, 128}, "YUY2", 1, "YUY2-8", '\xC8'},
      {7, {0x0C, 0x80}, "RAW-12", 4, "RAW-12", '\xC8'},  // sample 0xC80
      {1, {0xFF, 0xFF}, "", -1, "RGB-565", '\xFF'},      // every field at its top
      {10, {200, 128, 200, 128}, "", -1, "YUY2-16", '\xC8'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownType);
    const std::string source = Path("take " + std::to_string(c.code) + ".frm");
    const std::string destination = Path("take " + std::to_string(c.code) + ".avi");
    ui_test::WriteFrmOfType(source, c.code, 6, 4, 2, c.unit);
    CTorvexDlg dlg;
    dlg.SetCommandLinePaths({source});
    dlg.Create();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), c.listText);
    EXPECT_EQ(dlg.GetCurSel(IDC_PICTURE_TYPE), c.selection);
    PaintRecorder recorder(dlg);
    // The fixture's capture is shared by the cases, while each has its own dialog and recorder.
    messages.shown.clear();
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(recorder.painted[kStatusTypeName], std::vector<std::string>{c.shownType});
    const std::string pixels = ui_test::RunCommand("ffmpeg -v error -i '" + destination +
                                                   "' -f rawvideo -pix_fmt bgr24 -");
    // Two frames of 6 by 4 pixels with three bytes each, 144 in all.
    ASSERT_EQ(pixels.size(), 2u * 6 * 4 * 3);
    // Grey has equal blue, green and red, so a single repeated byte rules out both a wrong
    // brightness and a colour cast.
    EXPECT_EQ(pixels, std::string(pixels.size(), c.grey));
  }
}

TEST_F(TorvexDlgTest, ADroppedFileFillsItsPathFieldElseTheSourceAndIsTakenOver) {
  const std::string frm = dir.Path("撮影 1.frm");
  const std::string avi = dir.Path("撮影 1.avi");
  struct Case {
    int target;  // control under the drop point; kNoControlId: the background
    std::string path;
    int filled;
    FileKind kind;
  };
  // Just the destination field itself takes a drop as destination. Its browse button, the other
  // controls and the background all pass the file to the source.
  const std::vector<Case> cases = {
      {IDC_SOURCE_PATH, frm, IDC_SOURCE_PATH, 1},
      {IDC_DESTINATION_PATH, avi, IDC_DESTINATION_PATH, 0},
      {IDC_BROWSE_DESTINATION, avi, IDC_SOURCE_PATH, 0},
      {IDC_FRAME_RATE, frm, IDC_SOURCE_PATH, 1},
      {IDC_PICTURE_TYPE, avi, IDC_SOURCE_PATH, 0},
      {kNoControlId, frm, IDC_SOURCE_PATH, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The background point lies three pixels in from the top right corner, clear of the controls;
    // the others lie just inside the control's top left corner.
    const QPoint at = c.target == kNoControlId
                          ? QPoint(dlg.Window()->width() - 3, 3)
                          : Item(c.target)->geometry().topLeft() + QPoint(4, 4);
    // A line edit accepts dropped text by itself and would insert the URL. Comparing with the text
    // from before shows that the dialog took the drop instead.
    const std::string frameRate = dlg.GetDlgItemText(IDC_FRAME_RATE);
    EXPECT_TRUE(ui_test::DropUrls(dlg.Window(), at, {ui_test::FileUrl(c.path)}).accepted);
    EXPECT_EQ(dlg.GetDlgItemText(c.filled), c.path);
    const bool source = c.filled == IDC_SOURCE_PATH;
    EXPECT_EQ(source ? dlg.Settings().sourcePath : dlg.Settings().destinationPath, c.path);
    EXPECT_EQ(source ? dlg.Settings().sourceKind : dlg.Settings().destinationKind, c.kind);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_FRAME_RATE), frameRate);
    // Neither file was written, so there is no record to read a type from and the list stays as it
    // was.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PICTURE_TYPE), "UYVY");
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TorvexDlgTest, DropsOfSeveralFilesOrOfWhatIsNotALocalFileChangeNothing) {
  Enter(IDC_SOURCE_PATH, "/data/a.frm");
  const std::vector<QList<QUrl>> drops = {
      {ui_test::FileUrl("/data/b.frm"), ui_test::FileUrl("/data/c.avi")},
      {QUrl(QStringLiteral("https://example.com/b.frm"))},
      {QUrl(QStringLiteral("sftp://host/data/b.frm"))},
  };
  // The button is included because a valid drop there would fill the source.
  for (const int target : {IDC_SOURCE_PATH, IDC_DESTINATION_PATH, IDOK}) {
    for (const QList<QUrl>& urls : drops) {
      ui_test::DropUrls(dlg.Window(), Item(target)->geometry().center(), urls);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_SOURCE_PATH), "/data/a.frm") << target;
      EXPECT_EQ(dlg.GetDlgItemText(IDC_DESTINATION_PATH), "") << target;
      EXPECT_EQ(dlg.Settings().sourcePath, "/data/a.frm") << target;
      EXPECT_EQ(dlg.Settings().destinationKind, -1) << target;
    }
  }
  EXPECT_TRUE(messages.shown.empty());
}

// Each chooser starts in the folder of its own field's path, else of the
// other field's, else in the working folder.
TEST_F(TorvexDlgTest, ChoosersStartInTheFolderOfAPathInTheFields) {
  std::filesystem::create_directories(dir.Path("in 撮影"));
  std::filesystem::create_directories(dir.Path("out"));
  const std::string working = std::filesystem::current_path().string();
  struct Case {
    std::string source, destination;
    std::string sourceFolder, destinationFolder;
  };
  // In the third row the folder "gone" does not exist, so the source chooser falls back to the
  // destination's "out". In the last row "a.frm" names no folder and the other field is empty,
  // which leaves the working folder for both.
  const std::vector<Case> cases = {
      {dir.Path("in 撮影/a.frm"), "", dir.Path("in 撮影"), dir.Path("in 撮影")},
      {dir.Path("in 撮影/a.frm"), dir.Path("out/b.avi"), dir.Path("in 撮影"), dir.Path("out")},
      {dir.Path("gone/a.frm"), dir.Path("out/b.avi"), dir.Path("out"), dir.Path("out")},
      {"a.frm", "", working, working},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.destination);
    Paste(IDC_SOURCE_PATH, c.source);
    Paste(IDC_DESTINATION_PATH, c.destination);
    choosers.requests.clear();
    Click(IDC_BROWSE_SOURCE);
    // With no answers set both choosers count as cancelled, so the first leaves the fields as they
    // were for the second.
    Click(IDC_BROWSE_DESTINATION);
    ASSERT_EQ(choosers.requests.size(), 2u);
    EXPECT_EQ(choosers.requests[0].folder.toStdString(), c.sourceFolder);
    EXPECT_EQ(choosers.requests[1].folder.toStdString(), c.destinationFolder);
  }
}

TEST(IconPosition, CentredWithTruncationTowardZero) {
  // The results follow (client - icon + 1) / 2 in integers: 37 gives 6 / 2 = 3 and 35 gives 4 / 2
  // = 2.
  EXPECT_EQ(IconDrawPosition({36, 36}, {32, 32}), QPoint(2, 2));
  EXPECT_EQ(IconDrawPosition({37, 35}, {32, 32}), QPoint(3, 2));
  EXPECT_EQ(IconDrawPosition({30, 31}, {32, 32}), QPoint(0, 0));  // -0.5 truncates to 0
  // -11 / 2 is -5 and -3 / 2 is -1; rounding down, as a shift would, gives -6 and -2.
  EXPECT_EQ(IconDrawPosition({20, 28}, {32, 32}), QPoint(-5, -1));
}

// Every text of the templates, and every text a run writes, shows whole in
// the substituted font.
TEST_F(TorvexDlgTest, JapaneseTextsFitTheirControls) {
  const std::map<int, std::vector<std::string>> runTexts = {
      {kStatusPhase, {"FRMファイル解析中", "FRM->AVI変換中", "AVI->FRM変換中"}},
      {kStatusTypeName,
       {"UYVY-8", "RGB-565", "RAW-8", "YUY2-8", "YVYU-8", "VYUY-8", "RAW-10", "RAW-12", "UYVY-16",
        "VYUY-16", "YUY2-16"}},
      {kStatusTypeLabel, {"ピクチャタイプ："}},
      {kStatusSeparator, {"/"}},
      {kStatusFramesDone, {"0", "123456"}},
      {kStatusTotal, {"123456"}},
  };
  const QRect client = dlg.Window()->rect();
  for (auto* label : dlg.Window()->findChildren<QLabel*>()) {
    // The status items are still blank here; the loop over runTexts fills and measures them.
    if (label->text().isEmpty()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().height(), label->height()) << label->text().toStdString();
    EXPECT_TRUE(client.contains(label->geometry())) << label->text().toStdString();
  }
  for (const auto& [id, texts] : runTexts) {
    auto* label = static_cast<QLabel*>(Item(id));
    for (const std::string& text : texts) {
      dlg.SetDlgItemText(id, text);
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << text;
      EXPECT_TRUE(client.contains(label->geometry())) << text;
    }
  }
  for (const int id : {IDOK, IDCANCEL, IDC_BROWSE_SOURCE, IDC_FLIP_VERTICAL}) {
    QWidget* control = Item(id);
    // The size hint includes the frame or the check mark beside the text, so it asks for more than
    // the text width.
    EXPECT_LE(control->sizeHint().width(), control->width()) << id;
    EXPECT_LE(control->fontMetrics().height(), control->height()) << id;
  }
  CAboutDlg about;
  about.Create();
  for (auto* label : about.Window()->findChildren<QLabel*>())
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
}

// Dialog units follow the font: with a larger font the dialogs grow with it
// and every text still shows whole.
TEST(Templates, TextsFitAtLargerFontSizes) {
  for (const DialogTemplate* shipped : {&MainDialogTemplate(), &AboutDialogTemplate()}) {
    for (const int points : {11, 14, 18}) {
      SCOPED_TRACE(shipped->caption + " at " + std::to_string(points));
      // A copy, so the shared template keeps its size for the other tests.
      DialogTemplate enlarged = *shipped;
      enlarged.fontPointSize = points;
      // A plain CDialog is enough, since the layout comes from the template and no handlers are
      // needed.
      CDialog dialog(enlarged);
      dialog.Create();
      const QRect client = dialog.Window()->rect();
      for (auto* label : dialog.Window()->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
        EXPECT_LE(label->fontMetrics().height(), label->height()) << label->text().toStdString();
        EXPECT_TRUE(client.contains(label->geometry())) << label->text().toStdString();
      }
      for (auto* button : dialog.Window()->findChildren<QAbstractButton*>()) {
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        EXPECT_LE(button->fontMetrics().height(), button->height()) << button->text().toStdString();
      }
      // Only the height matters for a field, as a long text scrolls inside it.
      for (auto* edit : dialog.Window()->findChildren<QLineEdit*>())
        EXPECT_LE(edit->fontMetrics().height(), edit->height());
    }
  }
}

TEST(Resources, DialogTextsCarryTheProjectVersion) {
  EXPECT_EQ(MainDialogTemplate().caption, std::string("Torvex v") + kVersionText);
  bool aboutShowsIt = false;
  for (const ControlTemplate& control : AboutDialogTemplate().controls)
    aboutShowsIt |= control.text == std::string("Torvex Version ") + kVersionText;
  EXPECT_TRUE(aboutShowsIt);
}

}  // namespace
