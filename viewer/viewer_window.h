#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "viewer/capture.h"
#include "viewer/comparison_scan.h"
#include "viewer/frame_comparison.h"
#include "viewer/frame_read_ahead.h"

class FrameView;
class HistogramWidget;
class QActionGroup;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class TimelineWidget;
class WaveformWidget;

// The viewer's window: one capture, or two compared, a record at a time.
class ViewerWindow : public QMainWindow {
  Q_OBJECT

 public:
  ViewerWindow();
  ~ViewerWindow() override;

  // Opens the first (slot 0) or the second capture; false with the reason
  // in the status bar.
  bool OpenFile(const QString& path, int slot = 0);
  void ShowRecord(std::size_t record);
  void Step(int64_t records);
  // "N" goes to record N, "#N" to the record of frame number N.
  bool GoTo(const QString& text);
  void SetChoice(const DecodeChoice& choice);
  void SetDifference(bool difference);
  void SetPairing(Pairing pairing);
  void SetPlaying(bool playing);
  // Writes the frame shown as PNG; false when there is none or it failed.
  bool ExportPng(const QString& path);
  void CopyFrame();
  // Readout of display pixel (x, y) of picture `image` (0 the first capture's).
  void ShowReadout(int image, int x, int y);

  std::size_t Current() const { return current_; }
  const Capture* CaptureAt(int slot) const { return captures_[slot].get(); }
  std::shared_ptr<const LoadedFrame> Shown(int slot) const { return shown_[slot]; }
  QString HeaderText() const;
  QString ReadoutText() const;
  QString ComparisonText() const;
  QString StatusText() const;
  FrameView* View() const { return view_; }
  TimelineWidget* Timeline() const { return timeline_; }
  HistogramWidget* Histogram() const { return histogram_; }
  // Records whose frames differ from their pairs': those the scan has
  // found and those shown.
  std::vector<std::size_t> Differing() const;
  const ComparisonScan* Scan() const { return scan_.get(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenus();
  void BuildTypeMenu(QMenu* menu);
  void ChooseFile(int slot);
  void ChooseExport();
  void Convert();
  void Tick();
  void PollWalk();
  void Redraw();
  std::optional<std::size_t> Paired(std::size_t record) const;
  // Starts comparing the two captures over (again), or stops without two.
  void RestartScan();

  std::array<std::unique_ptr<Capture>, 2> captures_;
  std::array<std::unique_ptr<FrameReadAhead>, 2> readAhead_;
  std::array<std::shared_ptr<const LoadedFrame>, 2> shown_;
  std::optional<FrameComparison> comparison_;
  std::vector<std::size_t> differing_;  // of the frames shown
  std::unique_ptr<ComparisonScan> scan_;
  DecodeChoice choice_;
  bool difference_ = false;
  Pairing pairing_ = Pairing::kPosition;
  std::size_t current_ = 0;
  int64_t clock_ = 0;
  QString readout_;
  std::optional<std::array<int, 3>> hovered_;  // picture, x, y under the pointer

  FrameView* view_ = nullptr;
  TimelineWidget* timeline_ = nullptr;
  HistogramWidget* histogram_ = nullptr;
  WaveformWidget* waveform_ = nullptr;
  QLabel* header_ = nullptr;
  QLabel* readoutLabel_ = nullptr;
  QLabel* comparisonLabel_ = nullptr;
  QLineEdit* goTo_ = nullptr;
  QDoubleSpinBox* rate_ = nullptr;
  QActionGroup* types_ = nullptr;
  QActionGroup* bayer_ = nullptr;
  QAction* flip_ = nullptr;
  QAction* play_ = nullptr;
  QTimer playTimer_;
  QTimer walkTimer_;
};
