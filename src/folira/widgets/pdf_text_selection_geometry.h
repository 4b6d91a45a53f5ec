#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

// What a page's text render box paints of its selection: the status, the two
// ends (each with the line height and the side its handle sits on) and the
// selected rectangles in box coordinates.
struct PdfTextSelectionGeometry {
  enum class Status { none, collapsed, uncollapsed };
  enum class HandleSide { left, right };
  struct Point {
    QPointF position;
    double lineHeight = 0;
    HandleSide side = HandleSide::left;
    bool operator==(const Point&) const = default;
  };

  Status status = Status::none;
  Point startPoint;
  Point endPoint;
  std::vector<QRectF> selectionRects;
  bool hasContent = true;

  bool operator==(const PdfTextSelectionGeometry&) const = default;
};
