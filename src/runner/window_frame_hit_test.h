#pragma once

#include <QPoint>
#include <QSize>
#include <Qt>

// Which part of the frameless main window a point is over: a resize edge or
// corner, the caption (the title strip outside its buttons, which drags the
// window), or the client area. There is no top edge: the top border belongs
// to the caption, so that a drag along the top always moves the window.
class WindowFrameHitTest {
 public:
  enum class Hit { client, caption, left, right, topLeft, topRight, bottomLeft, bottom, bottomRight };

  // Sizes in the window's logical pixels.
  struct Frame {
    QSize clientSize;
    int border = 0;
    int titleBarHeight = 0;
    int buttonStripWidth = 0;
    bool maximized = false;
  };

  static Hit hitTest(QPoint point, const Frame& frame);

  // The window edges a resize from this part moves; none for the client
  // area and the caption.
  static Qt::Edges edges(Hit hit);
};
