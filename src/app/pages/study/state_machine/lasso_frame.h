#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

// The handles of a lasso selection's frame.
enum class ResizeHandle { topLeft, topRight, bottomLeft, bottomRight, rotate };

// The frame around a lasso selection, in document coordinates: a
// rectangle of width × height centred on center and turned by angle
// (radians) about it. Handle sizes follow DrawObjectTransformHelpers.
struct LassoFrame {
  // None: there is no frame.
  std::optional<QPointF> center;
  double width = 0;
  double height = 0;
  double angle = 0;

  // The unturned rectangle; empty without a frame.
  QRectF rect() const;
  // The point turned back by angle about the centre, inside the unturned
  // rectangle (left and top inclusive).
  bool contains(QPointF document) const;
  // Corners first (16-pixel squares), then the rotate knob above the top edge.
  std::optional<ResizeHandle> handleAt(QPointF document, double zoom) const;
  // The corner opposite a corner handle, turned with the frame.
  QPointF oppositeAnchor(ResizeHandle handle) const;
};
