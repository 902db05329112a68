#include "ui/torvex_dlg.h"

#include <QPainter>

#include "convert/avi_to_frm.h"
#include "convert/conversion_checks.h"
#include "convert/file_kind.h"
#include "convert/frame_rate.h"
#include "convert/frm_to_avi.h"
#include "convert/run_texts.h"
#include "platform/dialog/file_dialog.h"
#include "platform/dialog/resource_icon.h"
#include "res/dialog_templates.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "ui/about_dlg.h"
#include "ui/chooser_folder.h"
#include "ui/icon_position.h"
#include "ui/proposed_destination.h"

namespace {

constexpr const char* kDefaultExtension = "torvex";
constexpr unsigned kSourceChooserOptions =
    OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
// A save chooser names a new file: the file need not exist yet.
constexpr unsigned kDestinationChooserOptions =
    OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
constexpr QSize kIconSize{32, 32};

}  // namespace

CTorvexDlg::CTorvexDlg()
    : CDialog(MainDialogTemplate()), iconHandle_(LoadIconResource(IDR_MAINFRAME)) {
  MapMessage(WM_SYSCOMMAND, [this](WPARAM id, LPARAM lParam) {
    OnSysCommand(static_cast<unsigned>(id), lParam);
    return LRESULT{0};
  });
  MapMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    OnPaint();
    return LRESULT{0};
  });
  MapMessage(WM_DROPFILES, [this](WPARAM dropped, LPARAM) {
    OnDropFiles(*reinterpret_cast<const DroppedFiles*>(dropped));
    return LRESULT{0};
  });
  MapMessage(WM_QUERYDRAGICON,
             [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(OnQueryDragIcon()); });
  MapCommand(BN_CLICKED, IDOK, [this] { OnConvert(); });
  MapCommand(BN_CLICKED, IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
  MapCommand(BN_CLICKED, IDC_BROWSE_DESTINATION, [this] { OnBrowseDestination(); });
  MapCommand(EN_KILLFOCUS, IDC_SOURCE_PATH, [this] { OnSourceKillFocus(); });
  MapCommand(EN_KILLFOCUS, IDC_DESTINATION_PATH, [this] { OnDestinationKillFocus(); });
  MapCommand(CBN_SELCHANGE, IDC_PICTURE_TYPE, [this] { OnPictureTypeChosen(); });
  MapCommand(CBN_EDITCHANGE, IDC_PICTURE_TYPE, [this] { OnPictureTypeChosen(); });
}

bool CTorvexDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  if (CMenu* systemMenu = GetSystemMenu()) {
    const std::string about = LoadResourceString(IDS_ABOUTBOX);
    if (!about.empty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
  }

  SetIcon(iconHandle_);

  settings_.flipVertical = 1;
  CheckDlgButton(IDC_FLIP_VERTICAL, BST_CHECKED);

  frameRateText_ = "30.0";
  SetDlgItemText(IDC_FRAME_RATE, frameRateText_);

  SetCurSel(IDC_PICTURE_TYPE, 0);
  settings_.pictureSelection = 0;

  ClearStatus({kStatusFramesDone, kStatusPhase, kStatusTotal, kStatusSeparator, kStatusTypeLabel,
               kStatusTypeName});

  settings_.sourceKind = kFileKindUnknown;
  settings_.destinationKind = kFileKindUnknown;

  DragAcceptFiles();
  TakeOverCommandLinePaths();
  return true;
}

void CTorvexDlg::TakeOverCommandLinePaths() {
  if (commandLinePaths_.empty()) return;
  FillPathField(IDC_SOURCE_PATH, commandLinePaths_[0]);
  const std::optional<std::string> destination = commandLinePaths_.size() > 1
                                                     ? commandLinePaths_[1]
                                                     : ProposedDestination(settings_.sourcePath);
  if (destination) FillPathField(IDC_DESTINATION_PATH, *destination);
}

void CTorvexDlg::FillPathField(int id, const std::string& path) {
  SetDlgItemText(id, path);
  if (id == IDC_DESTINATION_PATH) {
    OnDestinationKillFocus();
  } else {
    OnSourceKillFocus();
  }
}

// One file dropped on the destination field goes there; anywhere else it
// is the source.
void CTorvexDlg::OnDropFiles(const DroppedFiles& dropped) {
  if (dropped.paths.size() != 1) return;
  FillPathField(dropped.controlId == IDC_DESTINATION_PATH ? IDC_DESTINATION_PATH : IDC_SOURCE_PATH,
                dropped.paths.front());
}

void CTorvexDlg::OnSysCommand(unsigned id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    Default(WM_SYSCOMMAND, id, lParam);
  }
}

void CTorvexDlg::OnPaint() {
  if (!IsIconic()) {
    Default(WM_PAINT, 0, 0);
    return;
  }
  QPainter painter(Window());
  painter.drawPixmap(IconDrawPosition(GetClientRect().size(), kIconSize),
                     iconHandle_.pixmap(kIconSize));
}

void CTorvexDlg::OnSourceKillFocus() { TakeOverSource(GetDlgItemText(IDC_SOURCE_PATH)); }

// A type the user chose stays; otherwise a capture is decoded as what its
// first record says it is, not as the list's initial UYVY.
void CTorvexDlg::TakeOverSource(std::string path) {
  settings_.sourcePath = std::move(path);
  settings_.sourceKind = FileKindOfPath(settings_.sourcePath);
  const std::optional<int32_t> captureType = settings_.sourceKind == kFileKindFrm
                                                 ? FirstRecordPictureType(settings_.sourcePath)
                                                 : std::nullopt;
  if (const std::optional<int> position = pictureList_.ForSource(settings_.sourceKind, captureType))
    SetCurSel(IDC_PICTURE_TYPE, *position);
}

void CTorvexDlg::OnDestinationKillFocus() {
  settings_.destinationPath = GetDlgItemText(IDC_DESTINATION_PATH);
  settings_.destinationKind = FileKindOfPath(settings_.destinationPath);
}

void CTorvexDlg::OnBrowseSource() {
  CFileDialog chooser(true, kDefaultExtension, kSourceChooserOptions,
                      "FRM File(*.frm) or AVI File (*.avi)|*.frm;*.avi||");
  chooser.SetTitle("Input file name key-in or select");
  chooser.SetInitialFolder(
      ChooserStartFolder(GetDlgItemText(IDC_SOURCE_PATH), GetDlgItemText(IDC_DESTINATION_PATH)));
  if (chooser.DoModal() == IDOK) {
    TakeOverSource(chooser.GetPathName());
    SetDlgItemText(IDC_SOURCE_PATH, settings_.sourcePath);
    Invalidate();
  }
}

void CTorvexDlg::OnBrowseDestination() {
  const char* filter = nullptr;
  if (settings_.sourceKind == kFileKindFrm) filter = "AVI File (*.avi)|*.avi||";
  if (settings_.sourceKind == kFileKindAvi) filter = "FRM File (*.frm)|*.frm||";
  if (filter) {
    CFileDialog chooser(false, kDefaultExtension, kDestinationChooserOptions, filter);
    chooser.SetTitle("Output file name key-in or select");
    chooser.SetInitialFolder(
        ChooserStartFolder(GetDlgItemText(IDC_DESTINATION_PATH), GetDlgItemText(IDC_SOURCE_PATH)));
    if (chooser.DoModal() == IDOK) {
      settings_.destinationPath = chooser.GetPathName();
      settings_.destinationKind = FileKindOfPath(settings_.destinationPath);
      SetDlgItemText(IDC_DESTINATION_PATH, settings_.destinationPath);
    }
  }
  Invalidate();
}

void CTorvexDlg::OnConvert() {
  // Convert judges what the fields show: the path field that has the focus
  // (Enter pressed in it) is taken over first, as leaving it does.
  const int focused = GetFocusedItemId();
  if (focused == IDC_SOURCE_PATH) OnSourceKillFocus();
  if (focused == IDC_DESTINATION_PATH) OnDestinationKillFocus();

  settings_.flipVertical = IsDlgButtonChecked(IDC_FLIP_VERTICAL);
  frameRateText_ = GetDlgItemText(IDC_FRAME_RATE);
  settings_.frameRateMilli = FrameRateMilliFromText(frameRateText_);
  settings_.pictureSelection = GetCurSel(IDC_PICTURE_TYPE);

  if (const auto refusal = CheckFileKinds(settings_.sourceKind, settings_.destinationKind)) {
    AfxMessageBox(std::string(*refusal), MB_ICONEXCLAMATION);
    return;
  }

  BeginWaitCursor();
  // The run reads a copy: a path field that loses the focus while the run
  // goes on (a switch to another window, a box the run shows) updates the
  // dialog's settings, never the paths the run checked and writes to.
  const ConversionSettings run = settings_;
  const RunResult result = run.sourceKind == kFileKindAvi
                               ? ConvertAviToFrm(AviToFrmJobOf(run), status_)
                               : ConvertFrmToAvi(FrmToAviJobOf(run), status_);
  // A file exception or a failed allocation ends the handler here, with the
  // framework's report and the status texts left in place.
  RaiseFrameworkReport(result);
  // Only a run that finished without a failure is reported as completed.
  if (result.Finished()) AfxMessageBox(std::string(Shown(RunText::kCompleted)), MB_OK);
  ClearStatus({kStatusFramesDone, kStatusTotal, kStatusPhase, kStatusSeparator, kStatusTypeLabel,
               kStatusTypeName});
  EndWaitCursor();
}

void CTorvexDlg::ClearStatus(std::initializer_list<int> ids) {
  for (const int id : ids) SetDlgItemText(id, "");
}
