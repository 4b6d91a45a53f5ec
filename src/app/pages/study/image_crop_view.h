#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>

// Shows an image fitted into the view with a crop frame of free
// proportions over it; what lies outside the frame is dimmed. Dragging a
// corner or an edge resizes the frame, dragging inside moves it. The wheel
// or a pinch zooms up to maxZoom times around the pointer, dragging beside
// the frame pans the zoomed image and a double click fits it again.
class ImageCropView : public QWidget {
 public:
  static constexpr int handleReach = 18;
  static constexpr int minimumCropPixels = 8;
  static constexpr double maxZoom = 8;

  explicit ImageCropView(QWidget* parent = nullptr);

  // The frame starts as the whole image, fitted into the view.
  void setImage(QImage image);
  // In whole image pixels: left and top truncated, and the size.
  QRect cropRect() const;
  void setCropRect(QRectF rect);
  // Where the image lies in the view.
  QRectF imageArea() const;
  // 1 fits the image into the view.
  double zoom() const { return _zoom; }
  // Zooms, kept within 1 and maxZoom, so that the image point under the
  // view point stays there.
  void zoomAt(QPointF viewPoint, double zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Which sides a drag moves: all four move the whole frame, none pans.
  struct Grip {
    bool left = false, top = false, right = false, bottom = false;
    bool any() const { return left || top || right || bottom; }
  };

  double _fitScale() const;
  double _scale() const;
  QRectF _toView(QRectF imageRect) const;
  Grip _gripAt(QPointF viewPoint) const;
  void _moveFrame(QPointF imageDelta);
  // Keeps the zoomed image over the whole view on each axis where it is
  // larger than the view, centred where it is smaller.
  void _clampPan();

  QImage _image;
  QRectF _crop;
  double _zoom = 1;
  // How far the zoomed image's centre lies from the view's centre.
  QPointF _pan;
  std::optional<Grip> _grip;
  QPointF _lastPosition;
};
