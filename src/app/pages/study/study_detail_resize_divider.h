#pragma once

#include <QWidget>

#include <functional>

class EasedValue;

// The 24-pixel strip over a column boundary: a line and a handle; only the
// handle starts a drag, whose horizontal steps go to the callback. The line
// and the handle stand out while the pointer is over the handle or drags
// it, easing in and out of that look.
class StudyDetailResizeDivider : public QWidget {
 public:
  static constexpr int stripWidth = 24;
  static constexpr int emphasisMillis = 120;

  StudyDetailResizeDivider(QWidget* parent, std::function<void(double)> onDrag);

  bool isHovered() const { return _hovered; }
  bool isDragging() const { return _dragging; }
  // 0 at rest, 1 hovered or dragged, in between while the look changes.
  double emphasis() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect _handleRect() const;
  void _setHovered(bool hovered);
  void _setDragging(bool dragging);
  void _easeToCurrentLook();

  std::function<void(double)> _onDrag;
  bool _hovered = false;
  bool _dragging = false;
  double _lastX = 0;
  EasedValue* _emphasis;
};
