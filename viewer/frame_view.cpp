/*
 * Shows pictures side by side in a scroll area and maps viewport points back to their pixels.
 * Scale, Content and Origin are worked out anew on each call from the images, the zoom, the
 * viewport and the scroll bars; no layout is stored. A change to the images, the zoom or the
 * viewport size therefore has to be followed by UpdateScrollBars, as in SetImages, SetZoom and
 * resizeEvent. paintEvent and PixelAt place pictures by the same rule as Content, rounded-up
 * widths with kGap between, and the three must stay in step.
 */
#include "viewer/frame_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

FrameView::FrameView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Tracking delivers moves with no button held, which hovering needs.
  viewport()->setMouseTracking(true);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

void FrameView::SetImages(std::vector<QImage> images) {
  images_ = std::move(images);
  UpdateScrollBars();
  viewport()->update();
}

void FrameView::SetZoom(int zoom) {
  zoom_ = std::clamp(zoom, 0, kMaxZoom);
  UpdateScrollBars();
  viewport()->update();
}

// A fitted 0.775 goes to 1 and 2 goes to 3; SetZoom clamps the step beyond kMaxZoom.
void FrameView::ZoomIn() { SetZoom(std::max(static_cast<int>(std::floor(Scale())) + 1, 1)); }

void FrameView::ZoomOut() {
  // Rounding up makes a fitted scale below 1 count as 1, which leads back to fitting; 3 goes to 2.
  const int now = static_cast<int>(std::ceil(Scale()));
  SetZoom(now <= 1 ? 0 : now - 1);
}

double FrameView::Scale() const {
  if (zoom_ > 0) return zoom_;
  int width = 0;
  int height = 0;
  for (const QImage& image : images_) {
    width += image.width();
    height = std::max(height, image.height());
  }
  if (width == 0 || height == 0) return 1;
  const int gaps = kGap * (static_cast<int>(images_.size()) - 1);
  // Gaps keep their size at any scale, so they are taken off first: two 640 x 480 pictures in a
  // 1000 x 600 viewport give min(992 / 1280, 600 / 480) = 0.775.
  const double fit = std::min(static_cast<double>(viewport()->width() - gaps) / width,
                              static_cast<double>(viewport()->height()) / height);
  // The lower bound keeps the scale above zero in a tiny viewport, as PixelAt and paintEvent
  // divide by it.
  if (fit < 1) return std::max(fit, 1.0 / 64);
  // Enlarging goes by whole factors, so that 2.5 becomes 2 and pixels stay equal squares.
  return std::min(std::floor(fit), static_cast<double>(kMaxZoom));
}

QSize FrameView::Content() const {
  const double scale = Scale();
  int width = 0;
  int height = 0;
  for (const QImage& image : images_) {
    width += static_cast<int>(std::ceil(image.width() * scale));
    height = std::max(height, static_cast<int>(std::ceil(image.height() * scale)));
  }
  if (!images_.empty()) width += kGap * (static_cast<int>(images_.size()) - 1);
  return {width, height};
}

QPoint FrameView::Origin() const {
  const QSize content = Content();
  // Content smaller than the viewport is centred, larger content is shifted by the scroll bar:
  // 1200 wide in 1000 scrolls from 0 to 200, which puts the origin at 0 to -200.
  const int x = content.width() < viewport()->width()
                    ? (viewport()->width() - content.width()) / 2
                    : -horizontalScrollBar()->value();
  const int y = content.height() < viewport()->height()
                    ? (viewport()->height() - content.height()) / 2
                    : -verticalScrollBar()->value();
  return {x, y};
}

void FrameView::UpdateScrollBars() {
  const QSize content = Content();
  horizontalScrollBar()->setRange(0, std::max(0, content.width() - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, content.height() - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
}

bool FrameView::PixelAt(QPoint point, int* image, int* x, int* y) const {
  const double scale = Scale();
  int left = Origin().x();
  for (std::size_t i = 0; i < images_.size(); ++i) {
    const int width = static_cast<int>(std::ceil(images_[i].width() * scale));
    if (point.x() >= left && point.x() < left + width) {
      const int px = static_cast<int>(std::floor((point.x() - left) / scale));
      // Needs floor rather than a bare cast: one screen pixel above the picture at scale 4 is
      // -0.25, which a cast would turn into row 0, while floor gives -1 and the point is rejected.
      const int py = static_cast<int>(std::floor((point.y() - Origin().y()) / scale));
      if (px >= images_[i].width() || py < 0 || py >= images_[i].height()) return false;
      *image = static_cast<int>(i);
      *x = px;
      *y = py;
      return true;
    }
    left += width + kGap;
  }
  return false;
}

void FrameView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const double scale = Scale();
  QPoint origin = Origin();
  const QRect visible = viewport()->rect();
  for (const QImage& image : images_) {
    const QRect placed(origin, QSize(static_cast<int>(std::ceil(image.width() * scale)),
                                     static_cast<int>(std::ceil(image.height() * scale))));
    const QRect shown = placed.intersected(visible);
    if (!shown.isEmpty()) {
      // Only the part in view is scaled, pixel by pixel.
      const int x0 = static_cast<int>((shown.left() - placed.left()) / scale);
      const int y0 = static_cast<int>((shown.top() - placed.top()) / scale);
      // right() and bottom() are inclusive, hence the + 1. The start rounds down and the end up,
      // so pixels cut by the edge are included: at scale 4, with placed.left() at -10 and a view
      // 100 wide, columns 2 to 27 are copied and drawn from -2.
      const int x1 = std::min(image.width(), static_cast<int>(std::ceil((shown.right() + 1 - placed.left()) / scale)));
      const int y1 = std::min(image.height(), static_cast<int>(std::ceil((shown.bottom() + 1 - placed.top()) / scale)));
      const QRect source(x0, y0, x1 - x0, y1 - y0);
      const QSize size(static_cast<int>(std::ceil(source.width() * scale)),
                       static_cast<int>(std::ceil(source.height() * scale)));
      const QImage part = image.copy(source).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
      painter.drawImage(placed.topLeft() + QPoint(static_cast<int>(x0 * scale), static_cast<int>(y0 * scale)), part);
    }
    origin.rx() += placed.width() + kGap;
  }
}

void FrameView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// Nothing is shifted here, as Origin reads the scroll bars again at the next paint.
void FrameView::scrollContentsBy(int, int) { viewport()->update(); }

void FrameView::mouseMoveEvent(QMouseEvent* event) {
  int image = 0;
  int x = 0;
  int y = 0;
  if (PixelAt(event->position().toPoint(), &image, &x, &y)) {
    emit hovered(image, x, y);
  } else {
    emit left();
  }
}

void FrameView::leaveEvent(QEvent*) { emit left(); }

void FrameView::keyPressEvent(QKeyEvent* event) {
  // Stepping keys belong to the window.
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // An ignored key event goes on to the parent widget, whereas the base class would scroll on
      // some of these keys.
      event->ignore();
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}
