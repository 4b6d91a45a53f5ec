#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

class PageInfo;

namespace OffsetExt {

// A point in default coordinates moved into the current layout: shifted by
// the left and top expansions and not scaled (a zero-width layout gives NaN).
QPointF defaultLayoutToCurrent(const QPointF& point, int leftExpand, int rightExpand, int topExpand,
                               const QRectF& layout);

// A point of the current layout back in default coordinates, scaled by the
// page width plus expansions over the layout width when a page is given;
// none for a zero-width layout.
std::optional<QPointF> currentLayoutToDefault(const QPointF& point, int leftExpand, int rightExpand,
                                              int topExpand, const QRectF& layout,
                                              const PageInfo* page = nullptr);

}  // namespace OffsetExt
