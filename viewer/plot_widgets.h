#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "viewer/frame_statistics.h"

// The histogram of the frame shown, a curve a channel over the channel's
// values, each scaled to its largest count.
class HistogramWidget : public QWidget {
  Q_OBJECT

 public:
  explicit HistogramWidget(QWidget* parent = nullptr);
  void SetHistogram(std::vector<HistogramChannel> channels);
  const std::vector<HistogramChannel>& Channels() const { return channels_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<HistogramChannel> channels_;
};

// The luma waveform: columns across, luma 0..255 upwards, brighter where
// more pixels fall.
class WaveformWidget : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformWidget(QWidget* parent = nullptr);
  void SetWaveform(const Waveform& waveform);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
