#pragma once

#include "controllers/pen_box_pen.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// One pen of the pen box: its tool's icon in its colour and its width. A
// tap selects it; a long press lifts it, and the lifted row follows the
// pointer until it is dropped, for reordering.
class PenBoxPenRow : public QWidget {
 public:
  struct Actions {
    std::function<void(PenBoxPenRow&)> tapped;
    std::function<void(PenBoxPenRow&)> lifted;
    // The pointer's vertical position in the row's parent.
    std::function<void(PenBoxPenRow&, double y)> moved;
    std::function<void(PenBoxPenRow&, double y)> dropped;
  };

  PenBoxPenRow(QWidget* parent, PenBoxPen pen, int index, bool isLast, double scale, Actions actions);

  const PenBoxPen& pen() const { return _pen; }
  int index() const { return _index; }
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  bool isLifted() const { return _isLifted; }
  // The label under the icon: the width with one decimal.
  static QString widthText(double strokeWidth);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PenBoxPen _pen;
  int _index;
  bool _isLast;
  double _scale;
  Actions _actions;
  bool _selected = false;
  bool _pressed = false;
  bool _isLifted = false;
  QPointF _pressAt;
  QTimer _longPress;
  QVariantAnimation _lift;
};
