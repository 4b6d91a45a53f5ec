#pragma once

#include <QBrush>
#include <QPainter>
#include <QPen>

// How a shape is painted: outlined with a pen, filled with a brush (either
// may be empty) and combined with what lies below by a composition mode.
struct CanvasPaint {
  QPen pen = Qt::NoPen;
  QBrush brush = Qt::NoBrush;
  QPainter::CompositionMode compositionMode = QPainter::CompositionMode_SourceOver;

  void applyTo(QPainter& painter) const {
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.setCompositionMode(compositionMode);
  }
};
