#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dialog/dialog_template.h"
#include "platform/dialog/menu.h"
#include "platform/dialog/window_messages.h"
#include "platform/message/message_box.h"

class QDropEvent;
class QWidget;

// A drop of local files on a dialog that accepts them: their paths, and the
// control under the drop point (kNoControlId on the dialog's background).
// WM_DROPFILES carries a pointer to it as its WPARAM.
struct DroppedFiles {
  std::vector<std::string> paths;
  int controlId = kNoControlId;
};

// A dialog built from a template, over a QDialog. Controls are addressed by
// id; user actions become messages (WM_COMMAND with BN_CLICKED,
// EN_KILLFOCUS, CBN_SELCHANGE or CBN_EDITCHANGE, WM_SYSCOMMAND, WM_PAINT,
// WM_DROPFILES) that go through the message map,
// else to the default handling. Enter clicks the default button, Escape and
// the close box send IDCANCEL, and the system menu is offered as the
// background's context menu and on Alt+Space.
//
// Around every handler the framework catches CException (and failed
// allocations) and reports them with AfxMessageBox; wait cursors the handler
// began are ended.
class CDialog {
 public:
  explicit CDialog(const DialogTemplate& dialogTemplate);
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;
  virtual ~CDialog();

  // Creates the window, runs OnInitDialog and shows the dialog modelessly.
  // False when the window exists already.
  bool Create();
  // Runs the dialog modally until EndDialog; gives EndDialog's result.
  int DoModal();
  void EndDialog(int result);

  // The framework's initialisation is done; true gives the focus to the
  // first tab-stop control.
  virtual bool OnInitDialog();

  // Delivers a message through the message map. WM_COMMAND carries the
  // control id in the low and the notification code in the high 16 bits.
  LRESULT SendMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

  QDialog* Window() const { return window_; }
  QWidget* GetDlgItem(int id) const;
  // The id of the control with the keyboard focus; kNoControlId when the
  // focus is elsewhere.
  int GetFocusedItemId() const;
  void SetDlgItemText(int id, const std::string& text);  // repaints the item at once
  std::string GetDlgItemText(int id) const;
  void CheckDlgButton(int id, int check);
  int IsDlgButtonChecked(int id) const;
  // Combo box selection; GetCurSel gives CB_ERR when the edit text is not
  // the selected item's.
  void SetCurSel(int id, int index);
  int GetCurSel(int id) const;
  void Invalidate();
  // The window icon, one for every size the window is shown at.
  void SetIcon(const QIcon& icon);
  // Lets the user drop files on the dialog and its controls, which then
  // sends WM_DROPFILES. Other dropped URLs are refused, also by the edit
  // fields, which would paste them as text; dropped text stays theirs.
  void DragAcceptFiles(bool accept = true);
  CMenu* GetSystemMenu() { return &systemMenu_; }
  bool IsIconic() const;
  QRect GetClientRect() const;
  // Whether a message handler is running (input other than its own message
  // boxes is held back; the dialog does not close).
  bool IsInHandler() const { return handlerDepth_ > 0; }

  void BeginWaitCursor();
  void EndWaitCursor();

 protected:
  using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;

  // Message map: a handler for a message, or for a command notification
  // (BN_CLICKED, EN_KILLFOCUS, CBN_SELCHANGE, CBN_EDITCHANGE) of one control.
  void MapMessage(unsigned message, MessageHandler handler);
  void MapCommand(unsigned code, int id, std::function<void()> handler);

  // The framework's handling of a message that the map does not take.
  LRESULT Default(unsigned message, WPARAM wParam, LPARAM lParam);
  virtual void OnOK();
  virtual void OnCancel();

 private:
  class DialogWindow;
  using MapKey = std::tuple<unsigned, unsigned, int>;  // message, code, id

  void Build();
  void ShowSystemMenu(const QPoint& globalPos);
  // A click or key command; dropped while a handler runs, so that no second
  // command starts inside the first.
  void SendUserCommand(int id);
  LRESULT Dispatch(unsigned message, WPARAM wParam, LPARAM lParam);
  // A drag event that reached `receiver`; false when it is no drag of URLs
  // and is left to the receiver.
  bool HandleFileDrag(QWidget* receiver, QDropEvent* event);
  template <class Fn>
  LRESULT CatchFrameworkExceptions(Fn&& fn);

  const DialogTemplate& template_;
  QPointer<QDialog> window_;
  std::map<int, QWidget*> items_;
  std::map<MapKey, MessageHandler> messageMap_;
  CMenu systemMenu_;
  int result_ = -1;
  int handlerDepth_ = 0;
  int waitCursorDepth_ = 0;
  bool acceptsFiles_ = false;
};
