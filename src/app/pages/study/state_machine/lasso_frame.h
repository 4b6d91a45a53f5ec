#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

// The handles of a lasso selection's frame.
enum class ResizeHandle { topLeft, topRight, bottomLeft, bottomRight, rotate };

// The frame around a lasso selection, in document coordinates: a
// rectangle of width × height centred on center and turned by angle
// (radians) about it. Sizes of handles are screen pixels divided by the
// viewer's zoom, so they look the same at every zoom.
struct LassoFrame {
  // None: there is no frame.
  std::optional<QPointF> center;
  double width = 0;
  double height = 0;
  double angle = 0;

  static double safeZoom(double zoom);
  // 50 screen pixels: the smallest frame side.
  static double minimumSelectionExtent(double zoom);
  // 30 screen pixels: the side a resize stops at.
  static double minimumResizeSelectionExtent(double zoom);
  // The padded content extent, at least the smallest frame side.
  static double selectionExtentForContent(double contentExtent, double zoom);
  // p turned by angle about pivot.
  static QPointF rotatePoint(QPointF p, QPointF pivot, double angle);

  // The unturned rectangle; empty without a frame.
  QRectF rect() const;
  // The point turned back by angle about the centre, inside the unturned
  // rectangle (left and top inclusive).
  bool contains(QPointF document) const;
  // Corners first (16-pixel squares), then the rotate knob above the top edge.
  std::optional<ResizeHandle> handleAt(QPointF document, double zoom) const;
  // The corner opposite the handle, turned with the frame.
  QPointF oppositeAnchor(ResizeHandle handle) const;
  // The centre of the rotate knob in the unturned frame.
  static QPointF rotateHandleCenter(const QRectF& rect, double zoom);
  static QRectF rotateHandleHitRect(const QRectF& rect, double zoom);
  // The factor by which the frame grows when its corner moves from start to
  // pointer: the pointer's projection on the anchor-to-start vector.
  static double anchoredResizeScale(QPointF anchor, QPointF start, QPointF pointer);
};
