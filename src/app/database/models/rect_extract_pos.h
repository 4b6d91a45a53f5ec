#pragma once

#include "toolkit/json/json.h"

#include <QPointF>

// One piece of a cut rectangle: its top-left corner relative to the page
// (margins excluded) or, on a canvas, in canvas millimetres, and its size.
struct RectExtractPos {
  qint64 pageNumber = 1;
  QPointF offset;
  double width = 0;
  double height = 0;

  // {"pageNumber", "offset": {"dx", "dy"}, "width", "height"}, all required.
  tk::Json toMap() const;
  static RectExtractPos fromMap(const tk::Json& map);
};
