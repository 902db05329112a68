#pragma once

#include <QIcon>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "ui/capture_picture_type.h"
#include "ui/conversion_settings.h"
#include "ui/dialog_run_observer.h"

// The main conversion dialog (template 102): source and destination paths,
// flip, frame rate and picture type, Convert and Exit, and the status area
// that the runs write.
class CTorvexDlg : public CDialog {
 public:
  CTorvexDlg();

  bool OnInitDialog() override;

  // Paths named on the command line, source then destination, for the
  // dialog to fill in when it opens, each taken over as if typed and left.
  // With a source alone a destination beside it is proposed. Further paths
  // are not used.
  void SetCommandLinePaths(std::vector<std::string> paths) { commandLinePaths_ = std::move(paths); }

  // What the next Convert works with, as captured last.
  const ConversionSettings& Settings() const { return settings_; }

 private:
  void OnSysCommand(unsigned id, LPARAM lParam);
  void OnPaint();
  const QIcon* OnQueryDragIcon() const { return &iconHandle_; }
  void OnConvert();
  void OnBrowseSource();
  void OnBrowseDestination();
  void OnSourceKillFocus();
  void OnDestinationKillFocus();
  void OnPictureTypeChosen() { pictureList_.UserChose(); }
  // A new source path is captured: sets its kind, and lets the
  // picture-type list follow a capture's own type.
  void TakeOverSource(std::string path);
  void OnDropFiles(const DroppedFiles& dropped);
  void TakeOverCommandLinePaths();
  // Shows `path` in a path field and takes it over as the field's losing
  // the focus does.
  void FillPathField(int id, const std::string& path);
  void ClearStatus(std::initializer_list<int> ids);

  QIcon iconHandle_;
  ConversionSettings settings_;
  std::string frameRateText_;
  DialogRunObserver status_{*this};
  std::vector<std::string> commandLinePaths_;
  PictureListFollow pictureList_;
};
