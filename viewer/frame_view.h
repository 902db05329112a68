#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <vector>

// The image area: one picture or two side by side, at a zoom from fitting
// the window to 32x, each image pixel a square of screen pixels.
class FrameView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kMaxZoom = 32;

  explicit FrameView(QWidget* parent = nullptr);
  void SetImages(std::vector<QImage> images);
  // 0 fits the pictures into the window.
  void SetZoom(int zoom);
  int Zoom() const { return zoom_; }
  // The scale in effect: the fit's (below 1 for a picture larger than the
  // window, else a whole number) or the zoom.
  double Scale() const;
  void ZoomIn();
  void ZoomOut();
  // The picture and its pixel under a point of the viewport; false off the pictures.
  bool PixelAt(QPoint point, int* image, int* x, int* y) const;

 signals:
  void hovered(int image, int x, int y);
  void left();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  static constexpr int kGap = 8;  // screen pixels between two pictures
  QSize Content() const;          // of all pictures at the scale
  QPoint Origin() const;          // of the content in the viewport
  void UpdateScrollBars();

  std::vector<QImage> images_;
  int zoom_ = 0;
};
