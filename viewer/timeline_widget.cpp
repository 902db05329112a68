/*
 * Draws a capture as a strip and turns mouse positions back into records. Refresh copies the
 * record count and the marked records out of the capture, and XOf, RecordAt and paintEvent work
 * from those copies, so the scale holds still within a paint while the capture grows. RecordAt
 * undoes XOf, rounding to the nearest record. A click or drag moves nothing here: it emits seek,
 * and ViewerWindow answers by way of SetCurrent.
 */
#include "viewer/timeline_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "viewer/viewer_texts.h"

namespace {

constexpr int kMargin = 6;

// A record with several marks gets one colour, so the order of the tests ranks them: a cut record
// with a gap is red.
QColor ColourOf(const RecordMarks& marks) {
  if (marks.cutShort) return QColor(220, 30, 30);
  if (marks.gap) return QColor(255, 150, 0);
  if (marks.sizeChange) return QColor(40, 120, 255);
  return QColor(40, 180, 80);  // a type change
}

}  // namespace

TimelineWidget::TimelineWidget(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TimelineWidget::sizeHint() const { return {600, 48}; }

// The pointer is not owned; the capture must stay alive for as long as the widget may paint it.
void TimelineWidget::SetCapture(const Capture* capture) {
  capture_ = capture;
  current_ = 0;
  differing_.clear();
  Refresh();
}

void TimelineWidget::SetCurrent(std::size_t record) {
  current_ = record;
  // The walk may have added records since the last copy, and XOf needs the new count.
  if (capture_ != nullptr && capture_->Count() != count_) Refresh();
  update();
}

void TimelineWidget::SetDiffering(std::vector<std::size_t> records) {
  differing_ = std::move(records);
  update();
}

void TimelineWidget::Refresh() {
  count_ = capture_ != nullptr ? capture_->Count() : 0;
  marked_ = capture_ != nullptr ? capture_->MarkedRecords(kMarksDrawn) : std::vector<std::size_t>{};
  update();
}

int TimelineWidget::XOf(std::size_t record) const {
  const int span = std::max(width() - 2 * kMargin, 1);
  if (count_ <= 1) return kMargin;
  // With width 612 and 101 records, the span is 600 and record 50 lands at x = 306.
  return kMargin + static_cast<int>(static_cast<double>(record) * span / static_cast<double>(count_ - 1));
}

std::size_t TimelineWidget::RecordAt(int x) const {
  if (count_ == 0) return 0;
  const int span = std::max(width() - 2 * kMargin, 1);
  const double at = static_cast<double>(x - kMargin) / span * static_cast<double>(count_ - 1);
  // Adding 0.5 rounds to the nearest record. The clamp comes before the cast because a drag past
  // the left edge gives a negative value, which std::size_t cannot hold.
  return static_cast<std::size_t>(std::clamp(at + 0.5, 0.0, static_cast<double>(count_ - 1)));
}

void TimelineWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const int bar = 18;
  painter.fillRect(QRect(kMargin, 2, width() - 2 * kMargin, bar), palette().alternateBase());
  if (capture_ == nullptr || count_ == 0) return;
  for (const std::size_t record : marked_) {
    if (record >= count_) continue;
    painter.setPen(ColourOf(capture_->Marks(record)));
    const int x = XOf(record);
    painter.drawLine(x, 2, x, 2 + bar * 2 / 3);
  }
  painter.setPen(QColor(200, 0, 200));
  for (const std::size_t record : differing_) {
    const int x = XOf(record);
    // Differing records use the lower third, y 14 to 20, below the marks at y 2 to 14, so one
    // record can show both.
    painter.drawLine(x, 2 + bar * 2 / 3, x, 2 + bar);
  }
  painter.setPen(palette().text().color());
  const int x = XOf(current_);
  painter.drawLine(x, 0, x, bar + 4);
  painter.setBrush(palette().text());
  painter.drawPolygon(QPolygon({QPoint(x - 4, bar + 6), QPoint(x + 4, bar + 6), QPoint(x, bar + 1)}));
  const QRect texts(kMargin, bar + 6, width() - 2 * kMargin, height() - bar - 6);
  painter.drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, QString::number(capture_->FrameNumber(0)));
  QString right = QString::number(capture_->FrameNumber(count_ - 1));
  if (!capture_->WalkDone()) right += " " + Text(ViewerText::kWalking);
  painter.drawText(texts, Qt::AlignRight | Qt::AlignVCenter, right);
  painter.drawText(texts, Qt::AlignHCenter | Qt::AlignVCenter,
                   QString("%1 / %2  #%3")
                       .arg(current_)
                       .arg(count_)
                       .arg(capture_->FrameNumber(current_)));
}

void TimelineWidget::mousePressEvent(QMouseEvent* event) {
  if (count_ > 0) emit seek(RecordAt(event->position().toPoint().x()));
}

void TimelineWidget::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && count_ > 0) {
    emit seek(RecordAt(event->position().toPoint().x()));
  }
}
