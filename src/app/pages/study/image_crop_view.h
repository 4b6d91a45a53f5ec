#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>

// Shows an image fitted into the view with a crop frame of free
// proportions over it; what lies outside the frame is dimmed. Dragging a
// corner or an edge resizes the frame, dragging inside moves it.
class ImageCropView : public QWidget {
 public:
  static constexpr int handleReach = 18;
  static constexpr int minimumCropPixels = 8;

  explicit ImageCropView(QWidget* parent = nullptr);

  // The frame starts as the whole image.
  void setImage(QImage image);
  // In whole image pixels: left and top truncated, and the size.
  QRect cropRect() const;
  void setCropRect(QRectF rect);
  // Where the image lies in the view.
  QRectF imageArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Which sides a drag moves: all four move the whole frame.
  struct Grip {
    bool left = false, top = false, right = false, bottom = false;
  };

  double _scale() const;
  QRectF _toView(QRectF imageRect) const;
  Grip _gripAt(QPointF viewPoint) const;

  QImage _image;
  QRectF _crop;
  std::optional<Grip> _grip;
  QPointF _lastPosition;
};
