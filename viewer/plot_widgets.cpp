/*
 * Paints two plots of a frame's statistics. Each setter stores what its widget needs and calls
 * update; Qt later calls paintEvent, which draws the stored data at the widget's current size. The
 * histogram keeps its counts and builds the curves while painting, whereas the waveform becomes a
 * grey image once, in SetWaveform, and is merely stretched when painted.
 */
#include "viewer/plot_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

QColor ChannelColour(std::string_view name) {
  if (name == "R" || name == "V") return QColor(230, 60, 60);
  if (name == "G") return QColor(60, 200, 60);
  if (name == "B" || name == "U") return QColor(70, 110, 255);
  return QColor(220, 220, 220);
}

}  // namespace

HistogramWidget::HistogramWidget(QWidget* parent) : QWidget(parent) {
  setMinimumSize(256, 110);
}

void HistogramWidget::SetHistogram(std::vector<HistogramChannel> channels) {
  channels_ = std::move(channels);
  update();
}

void HistogramWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(24, 24, 24));
  painter.setRenderHint(QPainter::Antialiasing);
  for (const HistogramChannel& channel : channels_) {
    const uint64_t largest = *std::max_element(channel.counts.begin(), channel.counts.end());
    // An all-zero channel has no curve, and its largest count could not serve as a divisor.
    if (largest == 0) continue;
    QPainterPath path;
    const double step = static_cast<double>(width() - 1) / std::max<std::size_t>(channel.counts.size() - 1, 1);
    for (std::size_t v = 0; v < channel.counts.size(); ++v) {
      // At height 110 a count of 0 lies at y = 109 and the largest at y = 1.
      const double y = height() - 1 - (height() - 2) * static_cast<double>(channel.counts[v]) / largest;
      if (v == 0) {
        path.moveTo(0, y);
      } else {
        path.lineTo(v * step, y);
      }
    }
    painter.setPen(ChannelColour(channel.name));
    painter.drawPath(path);
  }
}

WaveformWidget::WaveformWidget(QWidget* parent) : QWidget(parent) { setMinimumSize(256, 110); }

void WaveformWidget::SetWaveform(const Waveform& waveform) {
  image_ = QImage(static_cast<int>(waveform.columns), 256, QImage::Format_Grayscale8);
  image_.fill(0);
  uint32_t largest = 0;
  for (const uint32_t count : waveform.counts) largest = std::max(largest, count);
  // Logarithms keep small counts visible: with a largest count of 255, a count of 15 gets grey
  // 127, where a linear scale would give 15.
  const double scale = largest > 0 ? 255.0 / std::log1p(largest) : 0;
  for (std::size_t c = 0; c < waveform.columns; ++c) {
    for (int luma = 0; luma < 256; ++luma) {
      const uint32_t count = waveform.counts[c * 256 + static_cast<std::size_t>(luma)];
      // Row 0 is the top of a QImage, so luma 255 goes there.
      image_.scanLine(255 - luma)[c] = static_cast<uchar>(std::log1p(count) * scale);
    }
  }
  update();
}

void WaveformWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!image_.isNull()) painter.drawImage(rect(), image_);
}
