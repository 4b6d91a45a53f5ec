#pragma once

#include "toolkit/json/json.h"

#include <QRectF>
#include <QString>

#include <vector>

// A run of selected text on one page, in the page's top-left coordinates.
struct TextExtractData {
  QString text;
  std::vector<QRectF> bounds;
  // One rectangle per UTF-16 code unit of `text`, or none.
  std::vector<QRectF> charBounds;
  qint64 pageNumber = 1;
  QRectF firstCharRect;
  QRectF lastChartRect;

  tk::Json toMap() const;
  // "charBounds" may be absent or null; every other key is required.
  static TextExtractData fromMap(const tk::Json& map);
};
