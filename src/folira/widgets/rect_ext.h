#pragma once

#include <QRectF>

namespace RectExt {

// Grown by h on the left and right and by v above and below.
QRectF inflateHV(const QRectF& rect, double h, double v);
// The point inside rect, its right and bottom edges excluded, so that
// rectangles that touch never both hold a point.
bool containsPoint(const QRectF& rect, QPointF point);
// Both corners of other inside rect, its right and bottom edges excluded.
bool containsRect(const QRectF& rect, const QRectF& other);

}  // namespace RectExt

namespace RangeDouble {

// value clamped into [min, max]; the midpoint when the range is empty or
// not a number.
double range(double value, double min, double max);

}  // namespace RangeDouble
