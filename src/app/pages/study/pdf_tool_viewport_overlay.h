#pragma once

#include <QRegion>
#include <QWidget>

#include <functional>

class QPainter;

// Fills the viewer and paints, on every repaint, what the current tool
// draws over the whole viewport (the pen tool's live strokes). It takes no
// pointer events: they go through to the listener over the pages.
class PdfToolViewportOverlay : public QWidget {
  Q_OBJECT

 public:
  using Painter = std::function<void(QPainter& canvas, QSizeF size)>;

  PdfToolViewportOverlay(Painter painter, QWidget* parent = nullptr);

  // Repaints that part at the next frame. A live stroke asks only for the
  // pixels its new samples change, so that the pages beneath repaint only
  // there.
  void requestRepaint(const QRegion& region);
  void requestRepaint() { requestRepaint(rect()); }
  // What was asked since the last paint.
  const QRegion& pendingRegion() const { return _pending; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Painter _painter;
  QRegion _pending;
};
