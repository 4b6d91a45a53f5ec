#pragma once

#include "database/models/hyper_link.h"

#include <QPointF>

#include <memory>
#include <vector>

class QPainter;

// Marks the linked passages of a page with a dotted blue underline.
class HyperLinkMarkPainter {
 public:
  // The rectangles of the page's links, placed at origin (default page
  // coordinates).
  static void paint(QPainter& canvas, const std::vector<std::shared_ptr<HyperLink>>& links, qint64 pageNumber,
                    QPointF origin);
  // Dots of that radius and gap from start to end, one more exactly at the
  // end when the last falls short of it.
  static void drawDottedUnderline(QPainter& canvas, QPointF start, QPointF end, double gap, double radius);
};
