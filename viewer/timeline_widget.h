#pragma once

#include <QWidget>
#include <cstddef>
#include <vector>

#include "viewer/capture.h"

// The records of a capture across the width: their marks (gaps, size and
// type changes, records cut short, frames that differ from the other
// capture), the frame numbers at the ends and the record shown. A click or
// drag asks for the record under the pointer.
class TimelineWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineWidget(QWidget* parent = nullptr);
  void SetCapture(const Capture* capture);
  void SetCurrent(std::size_t record);
  void SetDiffering(std::vector<std::size_t> records);
  // Re-reads the capture's index, as its walk goes on.
  void Refresh();
  // The record drawn at x.
  std::size_t RecordAt(int x) const;
  int XOf(std::size_t record) const;
  QSize sizeHint() const override;

 signals:
  void seek(std::size_t record);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  static constexpr std::size_t kMarksDrawn = 100000;
  const Capture* capture_ = nullptr;
  std::size_t count_ = 0;
  std::size_t current_ = 0;
  std::vector<std::size_t> marked_;
  std::vector<std::size_t> differing_;
};
