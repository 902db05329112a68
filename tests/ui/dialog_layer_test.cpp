// The dialog layer on its own: dialog units, templates, message routing,
// file drops, the framework's exception reports, choosers and message
// boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_units.h"
#include "platform/dialog/file_dialog.h"
#include "platform/dialog/message_box_qt.h"
#include "platform/dialog/resource_icon.h"
#include "platform/dialog/win_app.h"
#include "platform/file/exceptions.h"
#include "tests/ui/ui_test_support.h"

namespace {

using ui_test::MessageCapture;

// Drives the dialog layer with real Qt widgets and compares what a caller or user would see. The
// first tests call conversions, translations, choosers and message boxes directly; windows that
// block their caller are examined by a callback while they are open. The later tests mostly share
// one small dialog built from a template, whose handlers write commands and drops into lists. A
// fixture creates and activates it before the test body, then simulated keys, clicks and drops go
// in and the lists, focus and visibility are checked.
TEST(DialogUnits, ConvertWithTheFontsBaseUnitsRoundedToNearest) {
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height: 243 * 7 / 4 = 425.25 and 173 * 13 / 8 = 281.125.
  const DialogBaseUnits units{7, 13};
  EXPECT_EQ(HorizontalDluToPixels(243, units), 425);  // 425.25
  EXPECT_EQ(HorizontalDluToPixels(2, units), 4);      // 3.5 rounds up
  EXPECT_EQ(VerticalDluToPixels(173, units), 281);    // 281.125
  EXPECT_EQ(VerticalDluToPixels(8, units), 13);
  // Width and height are converted by themselves, not as the distance between rounded edges. The
  // height 14 gives 22.75, so 23; the edges would give 50 - 28 = 22.
  EXPECT_EQ(MapDialogRect({7, 17, 177, 14}, units), QRect(12, 28, 310, 23));
}

TEST(DialogFonts, TemplateFontMapsToAJapaneseGothic) {
  for (const char* name : {"ＭＳ Ｐゴシック", "MS PGothic"}) {
    const QFont font(QString::fromUtf8(name), 9);
    // QFontInfo tells which font is really used, whereas QFont::family() would just repeat the
    // name asked for.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic")) << name;
    const DialogBaseUnits units = BaseUnitsOfFont(font);
    EXPECT_EQ(units.y, QFontMetrics(font).height());
    // The base width depends on the font's glyphs, so it is held to a range and not to one number.
    EXPECT_GE(units.x, 5);
    EXPECT_LE(units.x, 8);
  }
}

TEST(Translations, StandardButtonsAreJapanese) {
  // translate() returns the source text when no catalogue has it, so this also fails if the
  // Japanese catalogue was not loaded.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
}

// Qt's catalogue has these under the context of Qt 5 only; ours fills in.
TEST(Translations, FileTypesMissingFromQtsCatalogueAreJapanese) {
  // The context, source and disambiguation together form the key of a lookup; a text filed under
  // another context is not found.
  struct Case {
    const char* context;
    const char* source;
    const char* disambiguation;
    const char* japanese;
  };
  for (const Case& c : std::vector<Case>{
           {"QAbstractFileIconProvider", "Folder", "All other platforms", "フォルダ"},
           {"QAbstractFileIconProvider", "Drive", nullptr, "ドライブ"},
           {"QAbstractFileIconProvider", "File", nullptr, "ファイル"},
           {"QAbstractFileIconProvider", "%1 File", nullptr, "%1 ファイル"},
           {"QFileDialog", "Look in:", nullptr, "アドレス:"},  // still Qt's own
       })
    EXPECT_EQ(QCoreApplication::translate(c.context, c.source, c.disambiguation),
              QString::fromUtf8(c.japanese))
        << c.source;
  // A text that no catalogue knows must come back unchanged, and not blank, from a lookup in a
  // context that we fill in.
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Not a Qt text"),
            QStringLiteral("Not a Qt text"));
}

TEST(FileChooser, FilterStringsBecomeQtNameFilters) {
  // The string holds pairs of description and patterns split by "|" and closed by "||". The
  // patterns are appended in parentheses with spaces for semicolons, even when the description
  // already shows them, because Qt takes the patterns from there.
  EXPECT_EQ(NameFiltersFromFilterString("FRM File(*.frm) or AVI File (*.avi)|*.frm;*.avi||"),
            QStringList{"FRM File(*.frm) or AVI File (*.avi) (*.frm *.avi)"});
  EXPECT_EQ(NameFiltersFromFilterString("AVI File (*.avi)|*.avi||"),
            QStringList{"AVI File (*.avi) (*.avi)"});
  // Two pairs make two filters, in the order of the string.
  EXPECT_EQ(NameFiltersFromFilterString("A|*.a|B|*.b;*.c||"),
            (QStringList{"A (*.a)", "B (*.b *.c)"}));
  EXPECT_TRUE(NameFiltersFromFilterString("").isEmpty());
}

TEST(FileChooser, OptionsThatMatterOnLinux) {
  constexpr unsigned kAll =
      OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
  // Request() turns the flags and filter into plain values without opening a window, so they can
  // be compared directly.
  CFileDialog open(true, "torvex", kAll, "F|*.frm;*.avi||");
  open.SetTitle("in");
  const FileChooserRequest in = open.Request();
  EXPECT_FALSE(in.save);
  EXPECT_EQ(in.title, QStringLiteral("in"));
  EXPECT_TRUE(in.fileMustExist);
  EXPECT_FALSE(in.confirmOverwrite);                      // only a save chooser overwrites
  EXPECT_EQ(in.defaultSuffix, QStringLiteral("torvex"));  // two extensions: the default one

  // The suffix given to the constructor yields when the filter names a single extension: "torvex"
  // is passed, "avi" comes out.
  CFileDialog save(false, "torvex", kAll & ~OFN_FILEMUSTEXIST, "A|*.avi||");
  const FileChooserRequest out = save.Request();
  EXPECT_TRUE(out.save);
  EXPECT_FALSE(out.fileMustExist);
  EXPECT_TRUE(out.confirmOverwrite);
  EXPECT_EQ(out.defaultSuffix, QStringLiteral("avi"));  // the one extension of the filter
}

TEST(FileChooser, SeamAnswersAndCancels) {
  ui_test::ChooserAnswers chooser;
  // The answers are used up in order, one for each DoModal; the one without a value stands for a
  // cancelled chooser.
  chooser.answers = {std::string("/tmp/a.frm"), std::nullopt};
  CFileDialog first(true, "torvex", 0, "F|*.frm||");
  EXPECT_EQ(first.DoModal(), IDOK);
  EXPECT_EQ(first.GetPathName(), "/tmp/a.frm");
  CFileDialog second(true, "torvex", 0, "F|*.frm||");
  EXPECT_EQ(second.DoModal(), IDCANCEL);
  EXPECT_EQ(second.GetPathName(), "");
  EXPECT_EQ(chooser.requests.size(), 2u);
}

TEST(FileChooser, QtSaveChooserNamesNewFilesAndConfirmsOverwriting) {
  ui_test::TempDir dir;
  CFileDialog save(false, "torvex", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "A|*.avi||");
  int result = 0;
  // DoModal does not return until the chooser closes, so the checks on the open window have to run
  // in the second callback.
  const bool shown = ui_test::WithModalWindow(
      [&] { result = save.DoModal(); },
      [&](QWidget* w) {
        auto* chooser = qobject_cast<QFileDialog*>(w);
        // A failed ASSERT inside the callback leaves just the callback; the test itself goes on to
        // the checks below.
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::AnyFile);
        EXPECT_FALSE(chooser->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
        // Qt's own texts are loaded in Japanese.
        const auto* buttons = chooser->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        chooser->setDirectory(QString::fromStdString(dir.Path("")));
        // The name has no extension, so the chooser must add the filter's one: "new" becomes
        // new.avi. No such file exists, so no question about overwriting comes up.
        chooser->selectFile(QStringLiteral("new"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(chooser, "accept");
      });
  EXPECT_TRUE(shown);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(save.GetPathName(), dir.Path("new.avi"));
}

// An English word has small Latin letters; mnemonics ("(&H)") and names
// of formats ("AVI") have none.
bool HasEnglishWord(const QString& text) {
  // A single letter from a to z is enough. Full-width Latin letters lie outside this range and do
  // not count; an empty text gives false.
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// The Qt chooser at its default size starts in the folder asked for and
// shows no English piece: apart from the names of files and folders, the
// title and the filter, every text, file type and date is Japanese, and the
// size, type and date columns show their texts whole.
TEST(FileChooser, QtChooserStartsInItsFolderInJapaneseWithNoColumnClipped) {
  ui_test::TempDir dir;
  std::filesystem::create_directory(dir.Path("archive"));
  // Ten bytes, so that the size column has to show "10 バイト".
  std::ofstream(dir.Path("take1.avi")) << "0123456789";
  std::ofstream(dir.Path("notes.txt")) << "x";  // a long type name
  CFileDialog save(false, "torvex", OFN_OVERWRITEPROMPT, "AVI or text|*.avi;*.txt||");
  save.SetTitle("Output file name key-in or select");
  save.SetInitialFolder(dir.Path(""));
  // Texts that come from this test and not from Qt; they are exempt from the check for English.
  const QSet<QString> ownTexts = {"Output file name key-in or select", "AVI or text", "archive",
                                  "take1.avi", "notes.txt"};
  const bool shown = ui_test::WithModalWindow(
      [&] { save.DoModal(); },
      [&](QWidget* w) {
        auto* chooser = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(chooser, nullptr);
        // Both sides are made canonical, so that a trailing slash or a link in the temporary path
        // makes no difference.
        EXPECT_EQ(chooser->directory().canonicalPath(),
                  QDir(QString::fromStdString(dir.Path(""))).canonicalPath());
        auto* view = chooser->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        // The folder is read in the background, then the columns fitted.
        ASSERT_TRUE(QTest::qWaitFor([&] {
          return model->rowCount(view->rootIndex()) == 3 &&
                 view->header()->sectionSize(3) >=
                     static_cast<QAbstractItemView*>(view)->sizeHintForColumn(3);
        }));
        QStringList texts;
        for (auto* label : chooser->findChildren<QLabel*>()) texts << label->text();
        for (auto* button : chooser->findChildren<QAbstractButton*>())
          texts << button->text() << button->toolTip();
        // The look-in box lists folders of the machine, whose names may well be English, so it is
        // left out.
        for (auto* combo : chooser->findChildren<QComboBox*>())
          if (combo->objectName() != QStringLiteral("lookInCombo"))
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        for (auto* action : chooser->findChildren<QAction*>()) texts << action->text();
        // Goes through headers and cells alike, since the type and date texts come from the model
        // and not from widgets.
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
          texts << model->headerData(column, Qt::Horizontal).toString();
          for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            texts << model->index(row, column, view->rootIndex()).data().toString();
        }
        for (const QString& text : texts)
          EXPECT_TRUE(ownTexts.contains(text) || !HasEnglishWord(text)) << text.toStdString();
        // Shows that the rows were really collected; without rows the loop above would pass with
        // nothing from them checked.
        EXPECT_TRUE(texts.contains(QStringLiteral("フォルダ")));
        EXPECT_TRUE(texts.contains(QStringLiteral("10 バイト")));

        int total = 0;
        for (int column = 0; column < view->header()->count(); ++column) {
          const int width = view->header()->sectionSize(column);
          total += width;
          // The name column may be narrower than its longest name; it still counts towards the
          // total.
          if (column == 0) continue;
          EXPECT_GE(width, static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
              << column;
          EXPECT_GE(width, view->header()->sectionSizeHint(column)) << column;
        }
        // The columns together must fit the view, or the last one would need scrolling to be seen.
        EXPECT_LE(total, view->viewport()->width());
      });
  EXPECT_TRUE(shown);
}

TEST(MessageBoxes, CaptionedWithTheAppNameOneOkAndTheIconOfTheType) {
  // The caption expected further down is the name of this test program.
  EXPECT_EQ(AfxGetAppName(), "ui_tests");
  struct Case {
    unsigned type;
    QMessageBox::Icon icon;
    bool onTop;
  };
  // The type is a set of flags: the icon bits pick the icon, with a warning when none is given,
  // and MB_SYSTEMMODAL adds staying on top whatever the icon.
  for (const Case& c : {Case{MB_OK, QMessageBox::Warning, false},
                        Case{MB_ICONEXCLAMATION, QMessageBox::Warning, false},
                        Case{MB_ICONSTOP, QMessageBox::Critical, false},
                        Case{MB_ICONEXCLAMATION | MB_SYSTEMMODAL, QMessageBox::Warning, true}}) {
    // The box is built but not shown, so its properties can be read without an event loop.
    const auto box = MakeMessageBox("本文", c.type, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("ui_tests"));
    EXPECT_EQ(box->text(), QStringLiteral("本文"));
    EXPECT_EQ(box->icon(), c.icon) << c.type;
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
    EXPECT_EQ(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
  }
}

TEST(MessageBoxes, ShowTheArrowUnderAWaitCursor) {
  // Takes out the handler in place so that a real box opens. It is kept and put back at the end,
  // since the handler is shared with the other tests.
  const MessageBoxHandler previous = SetMessageBoxHandler({});
  InstallMessageBoxes();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Stays without a value if the box opens with no override cursor, which then differs from the
  // arrow as well.
  std::optional<Qt::CursorShape> shown;
  EXPECT_TRUE(ui_test::WithModalWindow([] { AfxMessageBox("本文", MB_OK); },
                                       [&](QWidget*) {
                                         if (QApplication::overrideCursor())
                                           shown = QApplication::overrideCursor()->shape();
                                       }));
  EXPECT_EQ(shown, Qt::ArrowCursor);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);  // back after the box
  // Undoes the setOverrideCursor above. Qt keeps these cursors on a stack, and one left there
  // would break the later check that no override cursor remains.
  QApplication::restoreOverrideCursor();
  SetMessageBoxHandler(previous);
}

TEST(IconResource, Icon128HasBothSizes) {
  const QIcon icon = LoadIconResource(128);
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  // An id without an icon gives a null icon, not a substitute.
  EXPECT_TRUE(LoadIconResource(5).isNull());
}

// The ids must differ from each other and from IDOK and IDCANCEL, as controls are looked up and
// commands told apart by them.
constexpr int kOther = 3;
constexpr int kEdit = 10;
constexpr int kCombo = 11;
constexpr int kLabel = 12;
constexpr int kPlainLabel = 13;

const DialogTemplate& TestTemplate() {
  using K = ControlKind;
  // Static, so the reference returned stays valid for every dialog built from it. Positions and
  // sizes are in dialog units. The order of the controls matters: OK comes first among the tab
  // stops and so gets the first focus.
  static const DialogTemplate dialog{
      "Test",
      "ＭＳ Ｐゴシック",
      9,
      200,
      100,
      true,
      {{K::kPushButton, IDOK, "OK", kStyleDefaultButton | kStyleTabStop, 5, 80, 50, 14, {}},
       {K::kPushButton, kOther, "Other", kStyleTabStop, 60, 80, 50, 14, {}},
       {K::kEdit, kEdit, "", kStyleBorder | kStyleTabStop, 5, 5, 100, 14, {}},
       {K::kComboBox, kCombo, "", kStyleDropDown | kStyleTabStop, 5, 25, 60, 60, {"A", "B"}},
       {K::kStaticText, kLabel, "&Name && more", 0, 5, 45, 80, 8, {}},
       {K::kStaticText, kPlainLabel, "&Name", kStyleNoPrefix, 5, 55, 80, 8, {}},
       {K::kPushButton, IDCANCEL, "Cancel", kStyleTabStop, 115, 80, 50, 14, {}}}};
  return dialog;
}

// Records the commands it gets; can throw from a handler.
class TestDialog : public CDialog {
 public:
  // IDCANCEL gets no handler on purpose of the tests below: Escape then takes the dialog's own way
  // and closes it, while OK is merely recorded and the dialog stays open.
  TestDialog() : CDialog(TestTemplate()) {
    MapCommand(BN_CLICKED, IDOK, [this] { commands.push_back("ok"); });
    // The command is recorded before anything can throw, so the list shows it either way. The wait
    // cursor is begun but not ended here, which leaves the framework to end it after an exception.
    MapCommand(BN_CLICKED, kOther, [this] {
      commands.push_back("other");
      if (throwing) {
        BeginWaitCursor();
        throwing();
      }
    });
    MapCommand(EN_KILLFOCUS, kEdit,
               [this] { commands.push_back("killfocus " + GetDlgItemText(kEdit)); });
    MapCommand(CBN_SELCHANGE, kCombo,
               [this] { commands.push_back("selchange " + GetDlgItemText(kCombo)); });
    MapCommand(CBN_EDITCHANGE, kCombo,
               [this] { commands.push_back("editchange " + GetDlgItemText(kCombo)); });
    // The WPARAM carries a pointer to the dropped files. They are copied into the list so that a
    // test can read them after the handler has returned.
    MapMessage(WM_DROPFILES, [this](WPARAM dropped, LPARAM) {
      drops.push_back(*reinterpret_cast<const DroppedFiles*>(dropped));
      return LRESULT{0};
    });
  }
  std::vector<std::string> commands;
  std::vector<DroppedFiles> drops;
  // Run inside the handler of kOther when set. It need not throw: some tests use it to send input
  // while a handler is running.
  std::function<void()> throwing;
};

// The members are built in this order and destroyed in reverse, so the message capture is there
// for the dialog's whole life.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog.Create();
    QApplication::setActiveWindow(dialog.Window());
    // Focus and key events need an active window. A failed ASSERT in SetUp skips the test body, so
    // no test runs on an inactive dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Window()));
  }
  QWidget* Item(int id) { return dialog.GetDlgItem(id); }

  MessageCapture messages;
  TestDialog dialog;
};

TEST_F(DialogTest, ControlsAtTheirTemplatePlaces) {
  const DialogBaseUnits units = BaseUnitsOfFont(dialog.Window()->font());
  // The template's size is that of the area for the controls, without the frame and title bar.
  EXPECT_EQ(dialog.Window()->size(), MapDialogRect({0, 0, 200, 100}, units).size());
  EXPECT_EQ(Item(IDOK)->geometry(), MapDialogRect({5, 80, 50, 14}, units));
  EXPECT_EQ(Item(kEdit)->geometry(), MapDialogRect({5, 5, 100, 14}, units));
  // A combo box's template height includes its open list.
  EXPECT_LT(Item(kCombo)->height(), VerticalDluToPixels(60, units));
  // In a label "&" marks a mnemonic and "&&" is a plain "&", so "&Name && more" reads "Name &
  // more"; with kStyleNoPrefix the text stays as written.
  EXPECT_EQ(dialog.GetDlgItemText(kLabel), "Name & more");
  EXPECT_EQ(dialog.GetDlgItemText(kPlainLabel), "&Name");
  EXPECT_EQ(QApplication::focusWidget(), Item(IDOK));  // first tab stop
}

TEST_F(DialogTest, EnterGoesToTheDefaultOrFocusedButtonEscapeCancels) {
  Item(kEdit)->setFocus();
  // An edit does not use Enter itself, so the key goes to the default button.
  QTest::keyClick(Item(kEdit), Qt::Key_Return);
  EXPECT_EQ(dialog.commands, std::vector<std::string>{"ok"});
  EXPECT_TRUE(dialog.Window()->isVisible());  // IDOK has a handler: the dialog stays
  Item(kOther)->setFocus();
  dialog.commands.clear();
  // A focused button comes before the default one, and the Enter key of the keypad counts like
  // Return.
  QTest::keyClick(Item(kOther), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(dialog.commands, std::vector<std::string>{"other"});
  QTest::keyClick(Item(kOther), Qt::Key_Escape);
  EXPECT_FALSE(dialog.Window()->isVisible());
}

TEST(ModalDialog, CloseBoxAndEscapeEndItWithCancel) {
  for (const bool escape : {false, true}) {
    TestDialog dialog;
    // Queued before DoModal, which blocks; the timer fires once the dialog's own event loop runs.
    QTimer::singleShot(0, [&] {
      if (escape) {
        QTest::keyClick(dialog.Window(), Qt::Key_Escape);
      } else {
        dialog.Window()->close();
      }
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Closing must not pass for a press of OK, whose handler would have left an entry.
    EXPECT_TRUE(dialog.commands.empty());
  }
}

TEST_F(DialogTest, FocusLeavingAnEditSendsKillFocus) {
  Item(kEdit)->setFocus();
  QTest::keyClicks(Item(kEdit), "abc");
  // Tab moves the focus on, and that sends the notification, with the finished text already in the
  // edit.
  QTest::keyClick(Item(kEdit), Qt::Key_Tab);
  EXPECT_EQ(dialog.commands, std::vector<std::string>{"killfocus abc"});
}

TEST_F(DialogTest, ComboSelectionIsNoneWhenTheEditTextIsNotTheItem) {
  dialog.SetCurSel(kCombo, 1);
  EXPECT_EQ(dialog.GetCurSel(kCombo), 1);
  EXPECT_EQ(dialog.GetDlgItemText(kCombo), "B");
  auto* combo = static_cast<QComboBox*>(Item(kCombo));
  // Editing the text leaves Qt's current index at item B, so the selection has to be judged by the
  // text too.
  combo->lineEdit()->setText("B2");
  EXPECT_EQ(dialog.GetCurSel(kCombo), CB_ERR);
  // -1 clears both selection and text but keeps the two items in the list.
  dialog.SetCurSel(kCombo, -1);
  EXPECT_EQ(dialog.GetCurSel(kCombo), CB_ERR);
  EXPECT_EQ(dialog.GetDlgItemText(kCombo), "");
  EXPECT_EQ(combo->count(), 2);
}

TEST_F(DialogTest, ComboNotifiesOnlyTheUsersChoicesAndEdits) {
  // Values set by the program must stay silent, or a handler that sets a control would trigger
  // further handlers.
  dialog.SetCurSel(kCombo, 0);
  dialog.SetDlgItemText(kCombo, "A");
  EXPECT_TRUE(dialog.commands.empty());
  auto* combo = static_cast<QComboBox*>(Item(kCombo));
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), "x");
  // The Down key also changed the text in the edit field, yet it counts as a selection alone;
  // typing over the text counts as an edit alone.
  EXPECT_EQ(dialog.commands, (std::vector<std::string>{"selchange B", "editchange x"}));
}

TEST_F(DialogTest, FocusedItemIdIsThatOfTheControlWithTheFocus) {
  EXPECT_EQ(dialog.GetFocusedItemId(), IDOK);
  Item(kEdit)->setFocus();
  EXPECT_EQ(dialog.GetFocusedItemId(), kEdit);
  Item(kCombo)->setFocus();
  EXPECT_EQ(dialog.GetFocusedItemId(), kCombo);
}

// An exception must not travel on through Qt's event loop, so the framework catches it around the
// handler and shows it as a message box.
TEST_F(DialogTest, FrameworkReportsExceptionsLeavingAHandler) {
  struct Case {
    std::function<void()> raise;
    std::string text;
    unsigned type;
  };
  const std::vector<Case> cases = {
      {[] { throw CFileException(CFileException::fileNotFound, "/data/in.frm"); },
       "/data/in.frm が見つかりませんでした。", MB_ICONSTOP},
      {[] { throw CMemoryException(); }, "メモリが不足しています。",
       MB_ICONEXCLAMATION | MB_SYSTEMMODAL},
      {[] { throw std::bad_alloc(); }, "メモリが不足しています。",
       MB_ICONEXCLAMATION | MB_SYSTEMMODAL},
  };
  for (const Case& c : cases) {
    // The capture collects messages from case to case, so it is emptied for the count of one
    // below.
    messages.shown.clear();
    dialog.throwing = c.raise;
    QTest::mouseClick(Item(kOther), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, c.text);
    EXPECT_EQ(messages.shown[0].type, c.type);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor ended
    // If the flag stayed set, the dialog would turn away the click of the next case as a second
    // command.
    EXPECT_FALSE(dialog.IsInHandler());
  }
}

TEST_F(DialogTest, NoSecondCommandOrCloseWhileAHandlerRuns) {
  // Nothing is thrown here: the click, the Escape and the close arrive while the handler of kOther
  // is still running, as they could from a nested event loop.
  dialog.throwing = [this] {
    QTest::mouseClick(Item(IDOK), Qt::LeftButton);
    QTest::keyClick(Item(IDOK), Qt::Key_Escape);
    dialog.Window()->close();
  };
  QTest::mouseClick(Item(kOther), Qt::LeftButton);
  EXPECT_EQ(dialog.commands, std::vector<std::string>{"other"});
  EXPECT_TRUE(dialog.Window()->isVisible());
}

TEST_F(DialogTest, NoDropWhileAHandlerRuns) {
  dialog.DragAcceptFiles();
  // Starts as true so that the test also fails if the handler never ran.
  bool accepted = true;
  dialog.throwing = [&] {
    accepted = ui_test::DropUrls(dialog.Window(), Item(kEdit)->geometry().center(),
                                 {ui_test::FileUrl("/a.frm")})
                   .accepted;
  };
  QTest::mouseClick(Item(kOther), Qt::LeftButton);
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(dialog.drops.empty());
}

TEST_F(DialogTest, DroppedLocalFilesArriveWithTheControlUnderThePoint) {
  QWidget* window = dialog.Window();
  // Spaces and Japanese letters are encoded in a URL, so the path must come out decoded.
  const QList<QUrl> one = {ui_test::FileUrl("/data/撮影 1/take 1.frm")};
  EXPECT_FALSE(ui_test::DropUrls(window, Item(kEdit)->geometry().center(), one).accepted);
  EXPECT_TRUE(dialog.drops.empty());  // not before the dialog accepts files

  dialog.DragAcceptFiles();
  struct Case {
    QPoint pos;
    int controlId;
  };
  // The expected id is that of the control itself, also when the point lies on a child such as the
  // combo box's edit field; a point beside the controls gives kNoControlId.
  const std::vector<Case> cases = {
      {Item(kEdit)->geometry().center(), kEdit},
      {Item(kCombo)->geometry().topLeft() + QPoint(4, 4), kCombo},  // in its edit field
      {Item(IDOK)->geometry().center(), IDOK},
      {Item(kLabel)->geometry().topLeft() + QPoint(2, 2), kLabel},
      {QPoint(window->width() - 4, 4), kNoControlId},
  };
  for (const Case& c : cases) {
    dialog.drops.clear();
    const ui_test::DropResult result = ui_test::DropUrls(window, c.pos, one);
    EXPECT_TRUE(result.accepted) << c.controlId;
    EXPECT_EQ(result.action, Qt::CopyAction) << c.controlId;  // never a move
    ASSERT_EQ(dialog.drops.size(), 1u) << c.controlId;
    EXPECT_EQ(dialog.drops[0].paths, std::vector<std::string>{"/data/撮影 1/take 1.frm"});
    EXPECT_EQ(dialog.drops[0].controlId, c.controlId);
  }
  EXPECT_EQ(dialog.GetDlgItemText(kEdit), "");  // the edit pasted nothing

  dialog.drops.clear();
  // Several files arrive in one message, in the order in which they were dragged.
  const QList<QUrl> two = {ui_test::FileUrl("/a.frm"), ui_test::FileUrl("/b.avi")};
  EXPECT_TRUE(ui_test::DropUrls(window, Item(kEdit)->geometry().center(), two).accepted);
  ASSERT_EQ(dialog.drops.size(), 1u);
  EXPECT_EQ(dialog.drops[0].paths, (std::vector<std::string>{"/a.frm", "/b.avi"}));
}

TEST_F(DialogTest, DropsOtherThanCopiesOfLocalFilesAreRefused) {
  dialog.DragAcceptFiles();
  const QPoint onEdit = Item(kEdit)->geometry().center();
  const QUrl web(QStringLiteral("https://example.com/take1.frm"));
  EXPECT_FALSE(ui_test::DropUrls(dialog.Window(), onEdit, {web}).accepted);
  // One address that is not a local file refuses the whole drop; the local file beside it is not
  // delivered alone.
  EXPECT_FALSE(
      ui_test::DropUrls(dialog.Window(), onEdit, {ui_test::FileUrl("/a.frm"), web}).accepted);
  // The same holds beside the controls, where the dialog window itself gets the drop.
  EXPECT_FALSE(
      ui_test::DropUrls(dialog.Window(), {dialog.Window()->width() - 4, 4}, {web}).accepted);
  // In a move the source may delete its file after the drop, so a move alone is turned down.
  EXPECT_FALSE(
      ui_test::DropUrls(dialog.Window(), onEdit, {ui_test::FileUrl("/a.frm")}, Qt::MoveAction)
          .accepted);
  EXPECT_TRUE(dialog.drops.empty());
  // The refused addresses must not end up as text in the edit either.
  EXPECT_EQ(dialog.GetDlgItemText(kEdit), "");

  // Dropped text stays the edit's own business.
  EXPECT_TRUE(ui_test::DropText(dialog.Window(), onEdit, QStringLiteral("typed")).accepted);
  EXPECT_EQ(dialog.GetDlgItemText(kEdit), "typed");
  EXPECT_TRUE(dialog.drops.empty());
}

TEST_F(DialogTest, SystemMenuHasCloseWhichCancels) {
  ASSERT_FALSE(dialog.GetSystemMenu()->Items().empty());
  EXPECT_EQ(dialog.GetSystemMenu()->Items()[0].id, SC_CLOSE);
  // Goes the way of a click on the menu entry, with the command id in the WPARAM.
  dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  EXPECT_FALSE(dialog.Window()->isVisible());
}

}  // namespace
