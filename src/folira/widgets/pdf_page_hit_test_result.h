#pragma once

#include <QPointF>

#include <memory>

class PdfPage;

// The PDF page under a point and that point in the page's PDF coordinates
// (points, y upwards, from the page's visible origin).
struct PdfPageHitTestResult {
  std::shared_ptr<PdfPage> page;
  QPointF offset;
};
