#pragma once

#include <QWidget>

#include <functional>

class QPainter;

// The part of the mind-map viewer the map is drawn on. It hands its
// painting, its pointer and wheel events and its size changes to the
// viewer, which decides what they do.
class MindMapCanvasArea : public QWidget {
 public:
  struct Hooks {
    std::function<void(QPainter&, const QRect& dirty)> paint;
    // True when the event was taken.
    std::function<bool(QEvent&)> event;
    std::function<void()> resized;
  };

  MindMapCanvasArea(QWidget* parent, Hooks hooks);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Hooks _hooks;
};
