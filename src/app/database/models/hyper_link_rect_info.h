#pragma once

#include "toolkit/json/json.h"

#include <QRectF>

// One rectangle of a link on one page, in the page's own coordinates.
struct HyperLinkRectInfo {
  qint64 pageNumber = 1;
  QRectF rect;

  // {"pageNumber", "top", "left", "width", "height"}.
  tk::Json toMap() const;
  static HyperLinkRectInfo fromMap(const tk::Json& map);
  bool operator==(const HyperLinkRectInfo& other) const = default;
};
