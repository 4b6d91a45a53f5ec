#pragma once

#include <QWidget>

#include <functional>

// The 24-pixel strip over a column boundary: a line and a handle; only the
// handle starts a drag, whose horizontal steps go to the callback.
class StudyDetailResizeDivider : public QWidget {
 public:
  static constexpr int stripWidth = 24;

  StudyDetailResizeDivider(QWidget* parent, std::function<void(double)> onDrag);

  bool isHovered() const { return _hovered; }
  bool isDragging() const { return _dragging; }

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

  std::function<void(double)> _onDrag;
  bool _hovered = false;
  bool _dragging = false;
  double _lastX = 0;
};
