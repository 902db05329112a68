/*
 * Builds a QDialog from a template and turns Qt events and signals into messages for the dialog
 * object that owns it. Input reaches SendMessage directly or by way of SendUserCommand,
 * ShowSystemMenu and HandleFileDrag, which drop it while a handler runs. SendMessage guards
 * Dispatch, which looks in the message map and falls back to Default. Controls carry their id as a
 * Qt property, and items_ leads from the id back to the widget. Controls exist only after Create
 * or DoModal has called Build, which ends with OnInitDialog.
 */
#include "platform/dialog/dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <new>

#include "platform/dialog/dialog_units.h"
#include "platform/dialog/resource_icon.h"
#include "platform/dialog/win_app.h"
#include "platform/file/exceptions.h"

namespace {

// Packs the code above bit 15 and the id below it, the layout that Dispatch and Default take
// apart. Code 1 with id 5 gives 0x10005. An id of -1 is cut to 0xFFFF and comes back as 65535, not
// as kNoControlId.
WPARAM CommandParam(unsigned code, int id) {
  return (static_cast<WPARAM>(code) << 16) | (static_cast<WPARAM>(id) & 0xFFFF);
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kIdProperty = "dialogItemId";
constexpr const char* kTemplateRectProperty = "dialogTemplateRect";

// Static texts without the no-prefix style take "&" as a mnemonic mark
// ("&&" is a literal ampersand); a label shows no mnemonic.
QString StaticText(const ControlTemplate& control) {
  const QString source = ToQString(control.text);
  if (control.styles & kStyleNoPrefix) return source;
  QString text;
  for (qsizetype i = 0; i < source.size(); ++i) {
    // Steps over the mark and copies the next character unseen, so "&&" gives one "&" and "&Open"
    // gives "Open". An "&" at the very end has nothing to mark and stays.
    if (source[i] == u'&' && i + 1 < source.size()) ++i;
    text += source[i];
  }
  return text;
}

// Widens a static text whose text is wider than its template rectangle
// (the substituted font can be wider than the template's), growing away from
// its alignment and staying inside the dialog, so nothing is clipped.
void FitStaticText(QLabel* label) {
  // Only static texts get this property in Build, so an icon's label returns here and keeps its
  // size.
  const QVariant templateRect = label->property(kTemplateRectProperty);
  if (!templateRect.isValid()) return;
  // Starts from the template rectangle and not from the present geometry, so a label widened for a
  // long text shrinks back when a short one follows.
  const QRect placed = templateRect.toRect();
  const int needed = label->fontMetrics().horizontalAdvance(label->text());
  QRect fitted = placed;
  if (needed > placed.width()) {
    const int room = label->parentWidget()->width();
    if (label->alignment() & Qt::AlignRight) {
      // With left 50 and width 40, right() is 89; a text of 60 pixels moves the left edge to 89 +
      // 1 - 60 = 30, and the right edge stays put.
      fitted.setLeft(std::max(0, placed.right() + 1 - needed));
    } else {
      fitted.setRight(std::min(room - 1, placed.left() + needed - 1));
    }
  }
  label->setGeometry(fitted);
}

// The paths of a drop that carries local files only; empty otherwise.
std::vector<std::string> LocalFilesOf(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls()) {
    // A single remote URL makes the whole drop count as unusable, rather than passing on just the
    // local part.
    if (!url.isLocalFile()) return {};
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

// The id of the control at `pos` in `receiver`: the nearest widget with an
// id, from the one under the point up to the window.
int ControlIdAt(QWidget* receiver, const QPoint& pos) {
  // childAt gives null where no child lies under the point, and the walk then starts at the
  // receiver itself.
  for (QWidget* widget = receiver->childAt(pos) ? receiver->childAt(pos) : receiver; widget;
       widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
    const QVariant id = widget->property(kIdProperty);
    if (id.isValid()) return id.toInt();
  }
  return kNoControlId;
}

bool IsDragEvent(const QEvent* event) {
  return event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop;
}

}  // namespace

// The window: turns Qt's events into the dialog's messages.
class CDialog::DialogWindow : public QDialog {
 public:
  DialogWindow(CDialog& dialog, QWidget* owner) : QDialog(owner), dialog_(dialog) {}

  // Sees the events of the edit fields before they do. A loss of focus is reported and still goes
  // on to the field, while a drag that HandleFileDrag takes is withheld from it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      const QVariant id = watched->property(kIdProperty);
      // Goes past SendUserCommand, so it arrives even while a handler runs: a handler that moves
      // the focus away from an edit field gets this message nested inside itself.
      if (id.isValid()) dialog_.SendMessage(WM_COMMAND, CommandParam(EN_KILLFOCUS, id.toInt()));
    }
    if (IsDragEvent(event))
      return dialog_.HandleFileDrag(static_cast<QWidget*>(watched),
                                    static_cast<QDropEvent*>(event));
    return false;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The keypad's Enter key carries KeypadModifier, which must not make it count as a modified
    // key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      dialog_.SendUserCommand(EnterTarget());
    } else if (plain && event->key() == Qt::Key_Escape) {
      dialog_.SendUserCommand(IDCANCEL);
    } else {
      event->ignore();
    }
  }

  // A close request is refused here and becomes SC_CLOSE, which by default turns into IDCANCEL.
  // That lets a handler keep the dialog open; EndDialog is what ends it.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (!dialog_.IsInHandler()) dialog_.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  }

  // Painting is not held back by a running handler, so a WM_PAINT handler can run nested in
  // another one when that one spins an event loop.
  void paintEvent(QPaintEvent*) override { dialog_.SendMessage(WM_PAINT); }

  void contextMenuEvent(QContextMenuEvent* event) override {
    dialog_.ShowSystemMenu(event->globalPos());
  }

  void dragEnterEvent(QDragEnterEvent* event) override { DragOnBackground(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { DragOnBackground(event); }
  void dropEvent(QDropEvent* event) override { DragOnBackground(event); }

 private:
  // A focused push button takes Enter; otherwise the default button.
  int EnterTarget() const {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      const QVariant id = button->property(kIdProperty);
      if (id.isValid()) return id.toInt();
    }
    for (auto* button : findChildren<QPushButton*>()) {
      if (button->isDefault()) return button->property(kIdProperty).toInt();
    }
    // With no default button Enter still means IDOK, which ends in OnOK unless that command is
    // mapped.
    return IDOK;
  }

  void DragOnBackground(QDropEvent* event) {
    if (!dialog_.HandleFileDrag(this, event)) event->ignore();
  }

  CDialog& dialog_;
};

// Holds the template by reference and reads it in Build, so the template must stay alive as long
// as the window may still be built.
CDialog::CDialog(const DialogTemplate& dialogTemplate) : template_(dialogTemplate) {
  systemMenu_.AppendMenu(MF_STRING, SC_CLOSE, "閉じる(&C)\tAlt+F4");
}

// The derived part of the object is gone by now. Deleting the window can still raise events such
// as a loss of focus, so the map is emptied first to keep them from handlers that use derived
// members.
CDialog::~CDialog() {
  messageMap_.clear();
  delete window_.data();
}

bool CDialog::Create() {
  if (window_) return false;
  Build();
  if (template_.visible) window_->show();
  return true;
}

// Builds on the first call only. A later run shows the same window with the controls as they were
// left, and OnInitDialog does not run again.
int CDialog::DoModal() {
  if (!window_) Build();
  window_->exec();
  return result_;
}

// done() hides the window and ends exec(), but the window object stays until the destructor, so
// the controls can still be read after the dialog has ended.
void CDialog::EndDialog(int result) {
  result_ = result;
  if (window_) window_->done(result);
}

bool CDialog::OnInitDialog() { return true; }

void CDialog::Build() {
  CDialog* mainWnd = AfxGetMainWnd();
  // The main dialog cannot own itself, so it falls back to the active window, as does a dialog
  // opened without a main window.
  QWidget* owner = mainWnd && mainWnd != this ? mainWnd->Window() : QApplication::activeWindow();
  auto* window = new DialogWindow(*this, owner);
  // Set before anything else, since OnInitDialog and the methods it calls reach the window through
  // this pointer.
  window_ = window;
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
  window->setWindowTitle(ToQString(template_.caption));
  const QFont font(ToQString(template_.fontName), template_.fontPointSize);
  window->setFont(font);
  // Window and controls are measured in units of this font, so they grow together when a wider
  // font is substituted.
  const DialogBaseUnits units = BaseUnitsOfFont(font);
  window->setFixedSize(MapDialogRect({0, 0, template_.width, template_.height}, units).size());

  QWidget* previousTabStop = nullptr;
  QWidget* firstTabStop = nullptr;
  for (const ControlTemplate& control : template_.controls) {
    QRect geometry = MapDialogRect({control.x, control.y, control.width, control.height}, units);
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(ToQString(control.text), window);
        // Push buttons in a QDialog are auto-default from the start, and a focused one would
        // become the default button. EnterTarget makes that choice here.
        button->setAutoDefault(false);
        button->setDefault(control.styles & kStyleDefaultButton);
        QObject::connect(button, &QPushButton::clicked, window,
                         [this, id = control.id] { SendUserCommand(id); });
        widget = button;
        break;
      }
      case ControlKind::kStaticText: {
        auto* label = new QLabel(StaticText(control), window);
        // Otherwise QLabel guesses the format and would render text that looks like markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(((control.styles & kStyleAlignRight) ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignTop);
        widget = label;
        break;
      }
      case ControlKind::kEdit: {
        auto* edit = new QLineEdit(ToQString(control.text), window);
        edit->setFrame(control.styles & kStyleBorder);
        edit->installEventFilter(window);
        widget = edit;
        break;
      }
      case ControlKind::kCheckBox: {
        auto* box = new QCheckBox(ToQString(control.text), window);
        // clicked, unlike toggled, is not emitted by setChecked, so CheckDlgButton sends no
        // command.
        QObject::connect(box, &QCheckBox::clicked, window,
                         [this, id = control.id] { SendUserCommand(id); });
        widget = box;
        break;
      }
      case ControlKind::kGroupBox: {
        auto* group = new QGroupBox(ToQString(control.text), window);
        // The controls inside the frame are siblings of the group box, not children. It must let
        // the mouse through, and it is lowered further down so that it does not cover them.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The frame's top line runs through the middle of the title.
        group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid);"
                                            " margin-top: %1px; }"
                                            "QGroupBox::title { subcontrol-origin: margin;"
                                            " left: %2px; padding: 0 2px; }")
                                 .arg(units.y / 2)
                                 .arg(units.x));
        widget = group;
        break;
      }
      case ControlKind::kComboBox: {
        auto* combo = new QComboBox(window);
        combo->setEditable(control.styles & kStyleDropDown);
        // Without this, Enter in the editable field would add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string& item : control.items) combo->addItem(ToQString(item));
        // Qt selects the first item added to an empty box; the dialog starts with no selection, so
        // GetCurSel gives CB_ERR.
        combo->setCurrentIndex(-1);
        // Only the user's doing: neither SetCurSel nor SetDlgItemText.
        QObject::connect(combo, &QComboBox::activated, window, [this, id = control.id] {
          SendMessage(WM_COMMAND, CommandParam(CBN_SELCHANGE, id));
        });
        // Only an editable box has a line edit. textEdited follows typing and not setText, so
        // texts set by the program send nothing.
        if (QLineEdit* field = combo->lineEdit()) {
          QObject::connect(field, &QLineEdit::textEdited, window, [this, id = control.id] {
            SendMessage(WM_COMMAND, CommandParam(CBN_EDITCHANGE, id));
          });
        }
        // The template height is the height with the list open.
        const int closedHeight = std::min(geometry.height(), combo->sizeHint().height());
        // An empty list has no row and gives a hint of -1; the lower bound keeps the division
        // below valid. A height of 100 with 22 closed and rows of 16 shows 78 / 16 = 4 items.
        const int itemHeight = std::max(1, combo->view()->sizeHintForRow(0));
        combo->setMaxVisibleItems(std::max(1, (geometry.height() - closedHeight) / itemHeight));
        if (!(control.styles & kStyleVScroll))
          combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        geometry.setHeight(closedHeight);
        widget = combo;
        break;
      }
      case ControlKind::kIcon: {
        auto* label = new QLabel(window);
        const QIcon icon = LoadIconResource(std::stoi(control.text));
        label->setPixmap(icon.pixmap(32, 32));
        // Icons are placed at the template position but take 32 by 32 pixels whatever size the
        // template gives.
        geometry.setSize({32, 32});
        widget = label;
        break;
      }
    }
    widget->setGeometry(geometry);
    // The kind is checked as well because an icon is a QLabel too.
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && control.kind == ControlKind::kStaticText) {
      label->setProperty(kTemplateRectProperty, geometry);
      FitStaticText(label);
    }
    if (control.kind == ControlKind::kGroupBox) widget->lower();
    if (control.styles & kStyleTabStop) {
      widget->setFocusPolicy(Qt::StrongFocus);
      // Chains each tab stop to the one before it, which makes the tab order follow the template
      // order.
      if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
      if (!firstTabStop) firstTabStop = widget;
      previousTabStop = widget;
    } else {
      // Such a control takes no focus from a click either, so the focus stays where it was.
      widget->setFocusPolicy(Qt::NoFocus);
    }
    widget->setProperty(kIdProperty, control.id);
    // Unnumbered controls are left out and cannot be found by GetDlgItem. If two controls share an
    // id, the later one is found.
    if (control.id != kNoControlId) items_[control.id] = widget;
  }

  auto* menuShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
  QObject::connect(menuShortcut, &QShortcut::activated, window,
                   [this] { ShowSystemMenu(window_->mapToGlobal(QPoint(0, 0))); });

  // Runs under the same guard as a message handler: an exception is reported, the result is 0, no
  // focus is set, and the dialog lives on. User commands are dropped meanwhile.
  const bool focusFirst = CatchFrameworkExceptions([this] { return OnInitDialog() ? 1 : 0; });
  if (focusFirst && firstTabStop) firstTabStop->setFocus(Qt::OtherFocusReason);
}

void CDialog::ShowSystemMenu(const QPoint& globalPos) {
  if (IsInHandler()) return;
  QMenu menu(window_);
  for (const CMenu::Item& item : systemMenu_.Items()) {
    if (item.flags & MF_SEPARATOR) {
      menu.addSeparator();
    } else {
      menu.addAction(ToQString(item.text))->setData(item.id);
    }
  }
  // Dismissing the menu gives null and sends nothing. The message goes out only after the menu has
  // closed.
  if (QAction* chosen = menu.exec(globalPos)) SendMessage(WM_SYSCOMMAND, chosen->data().toUInt());
}

void CDialog::SendUserCommand(int id) {
  if (!IsInHandler()) SendMessage(WM_COMMAND, CommandParam(BN_CLICKED, id));
}

bool CDialog::HandleFileDrag(QWidget* receiver, QDropEvent* event) {
  if (!acceptsFiles_ || !event->mimeData()->hasUrls()) return false;
  std::vector<std::string> paths = LocalFilesOf(*event->mimeData());
  // Only a copy: a file manager deletes the original of a file moved.
  if (paths.empty() || IsInHandler() || !(event->possibleActions() & Qt::CopyAction)) {
    // Refused, yet reported as handled, so that an edit field does not go on to treat the URLs
    // itself.
    event->ignore();
    return true;
  }
  // Set explicitly because the proposed action may be a move even where a copy is possible.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (event->type() == QEvent::Drop) {
    // Lives on this stack frame, so the pointer in WPARAM is valid only during SendMessage; a
    // handler must copy what it wants to keep.
    DroppedFiles dropped{std::move(paths), ControlIdAt(receiver, event->position().toPoint())};
    SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&dropped));
  }
  return true;
}

LRESULT CDialog::SendMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
  return CatchFrameworkExceptions([&] { return Dispatch(message, wParam, lParam); });
}

// Runs fn as a handler and gives 0 when it throws one of the caught exceptions. The wait cursor
// depth is noted on entry, so a nested handler that raises it from 1 to 3 is brought back to 1 and
// the outer handler keeps its cursor.
template <class Fn>
LRESULT CDialog::CatchFrameworkExceptions(Fn&& fn) {
  const int waitCursors = waitCursorDepth_;
  // A counter and not a flag, because handlers nest: the default SC_CLOSE handling sends
  // WM_COMMAND from inside WM_SYSCOMMAND.
  ++handlerDepth_;
  LRESULT result = 0;
  try {
    result = fn();
  } catch (const CMemoryException& e) {
    AfxMessageBox(e.GetErrorMessage(), MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
  } catch (const std::bad_alloc&) {
    AfxMessageBox(CMemoryException().GetErrorMessage(), MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
  } catch (const CException& e) {
    AfxMessageBox(e.GetErrorMessage(), MB_ICONSTOP);
  }
  while (waitCursorDepth_ > waitCursors) EndWaitCursor();
  // Lowered last, so the dialog still counts as busy while an error box is open.
  --handlerDepth_;
  return result;
}

// Only WM_COMMAND has its parameter split into the key. Other messages look up code 0 and id 0,
// which is how MapMessage stores them.
LRESULT CDialog::Dispatch(unsigned message, WPARAM wParam, LPARAM lParam) {
  const bool command = message == WM_COMMAND;
  const unsigned code = command ? static_cast<unsigned>(wParam >> 16) : 0;
  const int id = command ? static_cast<int>(wParam & 0xFFFF) : 0;
  const auto entry = messageMap_.find({message, code, id});
  // A mapped handler replaces the default handling, so one mapped for IDOK must end the dialog
  // itself if it should close.
  if (entry != messageMap_.end()) return entry->second(wParam, lParam);
  return Default(message, wParam, lParam);
}

LRESULT CDialog::Default(unsigned message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (wParam >> 16) == BN_CLICKED) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (id == IDOK) OnOK();
    if (id == IDCANCEL) OnCancel();
  } else if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    // Sent as a new message instead of calling OnCancel, so a handler mapped for IDCANCEL also
    // decides about the close box.
    SendMessage(WM_COMMAND, CommandParam(BN_CLICKED, IDCANCEL));
  }
  return 0;
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::MapMessage(unsigned message, MessageHandler handler) {
  messageMap_[{message, 0, 0}] = std::move(handler);
}

// Wraps the handler to fit the map's signature and answers 0. Mapping the same code and id again
// replaces the earlier handler.
void CDialog::MapCommand(unsigned code, int id, std::function<void()> handler) {
  messageMap_[{WM_COMMAND, code, id}] = [handler = std::move(handler)](WPARAM, LPARAM) {
    handler();
    return LRESULT{0};
  };
}

QWidget* CDialog::GetDlgItem(int id) const {
  const auto item = items_.find(id);
  return item == items_.end() ? nullptr : item->second;
}

// The focus may lie on a widget inside a control, so the walk goes up to the nearest one with an
// id. Qt remembers a window's focus widget while another window is active, so the answer does not
// depend on this one being in front.
int CDialog::GetFocusedItemId() const {
  if (!window_) return kNoControlId;
  for (QWidget* widget = window_->focusWidget(); widget && widget != window_;
       widget = widget->parentWidget()) {
    const QVariant id = widget->property(kIdProperty);
    if (id.isValid()) return id.toInt();
  }
  return kNoControlId;
}

// The widget's type picks the setter. An unknown id gives null, every cast then fails, and nothing
// happens.
void CDialog::SetDlgItemText(int id, const std::string& text) {
  QWidget* item = GetDlgItem(id);
  const QString value = ToQString(text);
  if (auto* label = qobject_cast<QLabel*>(item)) {
    // Shown as given: mnemonic marks are stripped from template texts only.
    label->setText(value);
    FitStaticText(label);
  } else if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    edit->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
    button->setText(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(item)) {
    combo->setEditText(value);
  } else if (auto* group = qobject_cast<QGroupBox*>(item)) {
    group->setTitle(value);
  }
  // Painted now and not on return to the event loop, so a handler that works for a long time can
  // show its progress.
  if (item && item->isVisible()) item->repaint();
}

// An unknown id gives an empty string, the same as a control without text.
std::string CDialog::GetDlgItemText(int id) const {
  QWidget* item = GetDlgItem(id);
  QString value;
  if (auto* label = qobject_cast<QLabel*>(item)) {
    value = label->text();
  } else if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    value = edit->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
    value = button->text();
  } else if (auto* combo = qobject_cast<QComboBox*>(item)) {
    value = combo->currentText();
  } else if (auto* group = qobject_cast<QGroupBox*>(item)) {
    value = group->title();
  }
  return value.toStdString();
}

void CDialog::CheckDlgButton(int id, int check) {
  if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id))) box->setChecked(check == BST_CHECKED);
}

// An id that is unknown or no check box counts as unchecked.
int CDialog::IsDlgButtonChecked(int id) const {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id));
  return box && box->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CDialog::SetCurSel(int id, int index) {
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
    combo->setCurrentIndex(index);
    // Clears the field as well, so typed text does not outlast the selection.
    if (index < 0 && combo->isEditable()) combo->setEditText({});
  }
}

int CDialog::GetCurSel(int id) const {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id));
  if (!combo || combo->currentIndex() < 0) return CB_ERR;
  // Typing can leave Qt's index on the old item: with "10" selected and "15" typed the index still
  // points at "10", which would be a wrong answer.
  if (combo->isEditable() && combo->currentText() != combo->itemText(combo->currentIndex()))
    return CB_ERR;
  return combo->currentIndex();
}

void CDialog::Invalidate() {
  if (window_) window_->update();
}

// Without a window the icon is not remembered, so OnInitDialog is the earliest place to set it.
void CDialog::SetIcon(const QIcon& icon) {
  if (window_) window_->setWindowIcon(icon);
}

// Needs the window, so OnInitDialog is the earliest useful place; before that only the flag is
// kept.
void CDialog::DragAcceptFiles(bool accept) {
  acceptsFiles_ = accept;
  if (!window_) return;
  window_->setAcceptDrops(accept);
  // Also reaches the edit fields inside combo boxes, which Build gives no filter. Installing the
  // filter again on the others does not make it run twice.
  for (auto* edit : window_->findChildren<QLineEdit*>()) edit->installEventFilter(window_);
}

bool CDialog::IsIconic() const { return window_ && window_->isMinimized(); }

QRect CDialog::GetClientRect() const { return window_ ? window_->rect() : QRect(); }

void CDialog::BeginWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++waitCursorDepth_;
}

void CDialog::EndWaitCursor() {
  // A surplus call is ignored, so it cannot take away an override cursor that this dialog did not
  // set.
  if (waitCursorDepth_ == 0) return;
  QApplication::restoreOverrideCursor();
  --waitCursorDepth_;
}
