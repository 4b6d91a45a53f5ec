#pragma once

#include "utils/drawing_pointer_event.h"

#include <QWidget>

#include <functional>
#include <set>
#include <utility>

namespace draw_demo {

class DrawingPageState;

// The drawing board's surface: paints the board's state and hands the
// presses, moves and releases of every pen, finger and mouse to the board,
// in its own coordinates. Moves count only while some pointer is down.
class DrawingCanvas : public QWidget {
 public:
  struct Handlers {
    std::function<void(QPointF position, double pressure)> down;
    std::function<void(QPointF position, double pressure)> move;
    std::function<void()> up;
  };

  DrawingCanvas(const DrawingPageState& state, Handlers handlers, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _dispatch(const DrawingPointerEvent& sample);

  const DrawingPageState& _state;
  Handlers _handlers;
  // The pointers that are down, by device and finger.
  std::set<std::pair<qint64, int>> _pressed;
};

}  // namespace draw_demo
