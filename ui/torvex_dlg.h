#pragma once

#include <QIcon>
#include <initializer_list>
#include <string>

#include "convert/conversion_settings.h"
#include "platform/dialog/dialog.h"
#include "ui/dialog_status_display.h"

// The main conversion dialog (template 102): source and destination paths,
// flip, frame rate and picture type, Convert and Exit, and the status area
// that the runs write.
class CTorvexDlg : public CDialog {
 public:
  CTorvexDlg();

  bool OnInitDialog() override;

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
  void ClearStatus(std::initializer_list<int> ids);

  QIcon iconHandle_;
  ConversionSettings settings_;
  std::string frameRateText_;
  DialogStatusDisplay status_{*this};
};
