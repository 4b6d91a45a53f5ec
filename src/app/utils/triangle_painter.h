#pragma once

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;

// The side the triangle's apex points to.
enum class ArrowSide { up, down, left, right };

// The small pointer that connects a floating toolbar to its target: a
// triangle filling the painter's box, apex towards one side.
class TrianglePainter {
 public:
  TrianglePainter(QColor color, ArrowSide side, std::optional<QColor> borderColor = std::nullopt,
                  double borderWidth = 1);

  void paint(QPainter& canvas, QSizeF size) const;
  bool shouldRepaint(const TrianglePainter& old) const;

  QColor color;
  ArrowSide side;
  std::optional<QColor> borderColor;
  double borderWidth;
};
