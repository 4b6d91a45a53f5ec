#pragma once

#include <QPointF>
#include <QSizeF>

class QPainter;

// Paints one text box or picture into a box whose top-left corner is given,
// in the canvas's own units; the caller turns and moves the canvas. Tools
// move, scale and rotate one painter of the object they transform instead
// of rebuilding the object on every move.
class CanvasDrawObjectPainter {
 public:
  virtual ~CanvasDrawObjectPainter() = default;

  virtual void paint(QPainter& canvas, QPointF topLeft) const = 0;
  QSizeF size() const { return _size; }
  void setSize(QSizeF size) { _size = size; }

 protected:
  explicit CanvasDrawObjectPainter(QSizeF size) : _size(size) {}

 private:
  QSizeF _size;
};
