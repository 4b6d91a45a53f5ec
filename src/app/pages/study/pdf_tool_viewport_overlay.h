#pragma once

#include <QWidget>

#include <functional>

class QPainter;

// Fills the viewer and paints, on every repaint, what the current tool
// draws over the whole viewport (the pen tool's live strokes). It takes no
// pointer events: they go through to the listener over the pages.
class PdfToolViewportOverlay : public QWidget {
 public:
  using Painter = std::function<void(QPainter& canvas, QSizeF size)>;

  PdfToolViewportOverlay(Painter painter, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Painter _painter;
};
