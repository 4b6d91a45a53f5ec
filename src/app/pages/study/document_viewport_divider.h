#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The 8-pixel strip between two viewports with its grip. Dragging it moves
// nothing at once: the area shows where it would go and applies the share
// when the drag ends.
class DocumentViewportDivider : public QWidget {
 public:
  static constexpr int thickness = 8;

  struct Hooks {
    // Distance moved so far along the split axis.
    std::function<void(double delta)> dragged;
    std::function<void(double delta)> released;
  };

  DocumentViewportDivider(QWidget* parent, Hooks hooks);
  void setVerticalSplit(bool stacked);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double _along(QPointF global) const;

  Hooks _hooks;
  bool _stacked = false;
  std::optional<double> _start;
};
