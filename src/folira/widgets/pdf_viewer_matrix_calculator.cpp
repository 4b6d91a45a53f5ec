/*
 * Computes view matrices from a view size, layout, parameters, current matrix and minimum scale,
 * and returns them without applying them. The fitting and destination methods first work out which
 * document rectangle or point to show, then end in calcMatrixFor, which centres a point at a given
 * zoom. Only normalizeMatrix enforces the minimum scale and the document bounds, so results of the
 * other methods can lie outside them.
 */
#include "folira/widgets/pdf_viewer_matrix_calculator.h"

#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/finite_positive.h"
#include "folira/widgets/pdf_matrix4_ext.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_viewer_params.h"
#include "folira/widgets/rect_ext.h"

#include <algorithm>
#include <cmath>

namespace {

// In view units, so it is divided by the zoom wherever a document length is needed.
constexpr double ensureVisibleMargin = 200;

// Where an area goes for the point anchors: its left, centre or right
// column and its top, middle or bottom row of the visible size.
struct AnchorPlacement {
  int horizontal;  // -1 left, 0 centre, 1 right
  int vertical;    // -1 top, 0 middle, 1 bottom
};

// Answers none for the edge anchors and all, which calcMatrixForArea handles itself. Its default
// branch dereferences this result unchecked, so a new anchor must be handled in one of the two
// places.
std::optional<AnchorPlacement> pointAnchorPlacement(PdfPageAnchor anchor) {
  switch (anchor) {
    case PdfPageAnchor::topLeft: return AnchorPlacement{-1, -1};
    case PdfPageAnchor::topCenter: return AnchorPlacement{0, -1};
    case PdfPageAnchor::topRight: return AnchorPlacement{1, -1};
    case PdfPageAnchor::centerLeft: return AnchorPlacement{-1, 0};
    case PdfPageAnchor::center: return AnchorPlacement{0, 0};
    case PdfPageAnchor::centerRight: return AnchorPlacement{1, 0};
    case PdfPageAnchor::bottomLeft: return AnchorPlacement{-1, 1};
    case PdfPageAnchor::bottomCenter: return AnchorPlacement{0, 1};
    case PdfPageAnchor::bottomRight: return AnchorPlacement{1, 1};
    default: return std::nullopt;
  }
}

// Places a span of the given length within start..end. For 0..1000 and length 400 it starts at 0,
// 300 or 600 for side -1, 0 or 1.
double placeAlong(double start, double end, double length, int side) {
  if (side < 0) return start;
  if (side > 0) return end - length;
  return (start + end - length) / 2;
}

}  // namespace

PdfViewerMatrixCalculator::PdfViewerMatrixCalculator(QSizeF viewSize, const PdfPageLayout* layout,
                                                     const PdfViewerParams& params, const QTransform& current,
                                                     double minScale)
    : _viewSize(viewSize), _layout(layout), _params(params), _current(current), _minScale(minScale) {}

// Solves position * zoom + translation = view centre for the translation. For a view of 800 by
// 600, zoom 2 and position (300, 200) it is (-200, -100), which puts that point at (400, 300).
QTransform PdfViewerMatrixCalculator::calcMatrixFor(QPointF position, QSizeF viewSize, double zoom) {
  return PdfMatrix4Ext::fromZoomAndTranslation(
      zoom, QPointF(viewSize.width() / 2 - position.x() * zoom, viewSize.height() / 2 - position.y() * zoom));
}

QRectF PdfViewerMatrixCalculator::visibleRect(double margin) const {
  return PdfMatrix4Ext::calcVisibleRect(_current, _viewSize, margin);
}

QTransform PdfViewerMatrixCalculator::normalizeMatrix(const QTransform& matrix) const {
  // Without a layout there is no document size to limit against, so the matrix passes through
  // unchanged.
  if (!_layout) return matrix;
  const QSizeF& view = _viewSize;
  const QTransform& fallback = _current;
  double zoom = PdfMatrix4Ext::zoom(matrix);
  QPointF position = PdfMatrix4Ext::calcPosition(matrix, view);
  // Zoom and position are replaced together, as a position computed from a broken matrix means
  // nothing. The current matrix is the first choice; if its zoom is unusable too, the minimum
  // scale and the document origin are used, and the limits below still apply to them.
  if (!isFinitePositive(zoom) || !std::isfinite(position.x()) || !std::isfinite(position.y())) {
    const bool fallbackUsable = isFinitePositive(PdfMatrix4Ext::zoom(fallback));
    zoom = fallbackUsable ? PdfMatrix4Ext::zoom(fallback) : _minScale;
    position = fallbackUsable ? PdfMatrix4Ext::calcPosition(fallback, view) : QPointF();
  }
  const std::optional<QMarginsF>& boundary = _params.boundaryMargin;
  // A boundary margin, even a zero one, lifts the minimum scale; without one the zoom is raised to
  // it. No upper zoom limit is applied here.
  if (!boundary) zoom = std::max(zoom, _minScale);
  const QMarginsF margin = boundary.value_or(QMarginsF());
  const QSizeF& document = _layout->documentSize;
  // Limits the centre so that the view edges stay on the document, widened by the margin in view
  // units. With a view 800 wide, zoom 2 and a document 1000 wide, x may run from 200 to 800; a
  // margin of 100 on both sides makes that 150 to 850.
  const double x = RangeDouble::range(position.x(), view.width() / 2 / zoom - margin.left() / zoom,
                                      document.width() - view.width() / 2 / zoom + margin.right() / zoom);
  const double y = RangeDouble::range(position.y(), view.height() / 2 / zoom - margin.top() / zoom,
                                      document.height() - view.height() / 2 / zoom + margin.bottom() / zoom);
  return calcMatrixFor(QPointF(x, y), view, zoom);
}

// The smaller ratio wins, so the whole rectangle fits and is centred, with spare room in the other
// direction. A 400 by 400 rectangle in an 800 by 600 view gives min(2, 1.5) = 1.5. The rectangle
// needs positive sides and the view must exceed twice the margin for the zoom to be usable.
QTransform PdfViewerMatrixCalculator::calcMatrixForRect(const QRectF& rect, double margin) const {
  const QSizeF view = _viewSize;
  const double zoom =
      std::min((view.width() - 2 * margin) / rect.width(), (view.height() - 2 * margin) / rect.height());
  return calcMatrixFor(rect.center(), view, zoom);
}

QTransform PdfViewerMatrixCalculator::calcMatrixForArea(const QRectF& area, std::optional<PdfPageAnchor> anchor) const {
  const QRectF visible = visibleRect();
  // The visible size is in document units at the current zoom. Cropping a side to it makes that
  // side's ratio in calcMatrixForRect equal the current zoom, so the edge anchors never zoom in
  // further when the area is longer than the view in the cropped direction.
  const double width = std::min(area.width(), visible.width());
  const double height = std::min(area.height(), visible.height());
  switch (anchor.value_or(_params.pageAnchor)) {
    case PdfPageAnchor::top:
      return calcMatrixForRect(QRectF(area.left(), area.top(), area.width(), height));
    case PdfPageAnchor::left:
      return calcMatrixForRect(QRectF(area.left(), area.top(), width, area.height()));
    case PdfPageAnchor::right:
      return calcMatrixForRect(QRectF(area.right() - width, area.top(), width, area.height()));
    case PdfPageAnchor::bottom:
      return calcMatrixForRect(QRectF(area.left(), area.bottom() - height, area.width(), height));
    case PdfPageAnchor::all:
      return calcMatrixForRect(area);
    default: {
      // Both sides are cropped here, so the zoom never drops below the current one: an area larger
      // than the view both ways keeps it, and a smaller area is enlarged to fit.
      const AnchorPlacement placement = *pointAnchorPlacement(anchor.value_or(_params.pageAnchor));
      return calcMatrixForRect(QRectF(placeAlong(area.left(), area.right(), width, placement.horizontal),
                                       placeAlong(area.top(), area.bottom(), height, placement.vertical), width,
                                       height));
    }
  }
}

std::optional<QTransform> PdfViewerMatrixCalculator::calcMatrixForDest(const PdfDest& dest, const PageInfo* page) const {
  const int pageNumber = dest.pageNumber;
  if (!page || !_layout || pageNumber > static_cast<int>(_layout->pageRects.size())) return std::nullopt;
  const QRectF& rect = _layout->pageRects[static_cast<std::size_t>(pageNumber - 1)];
  const auto* pdfPage = dynamic_cast<const PdfPage*>(page);
  const double left = pdfPage ? pdfPage->visibleLeft() : 0;
  const double bottom = pdfPage ? pdfPage->visibleBottom() : 0;
  const double width = page->width();
  const double height = page->height();
  const auto param = [&dest](std::size_t index) {
    // A parameter that is absent or null reads as 0, so the cases below check the count themselves
    // where it matters.
    return index < dest.params.size() ? dest.params[index].value_or(0) : 0.0;
  };
  const auto toX = [&](double x) { return rect.left() + (x - left) / width * rect.width(); };
  // PDF y grows upwards from the visible bottom, document y grows downwards. With a page height of
  // 800, bottom 0 and a rectangle 400 high at top 100, y = 600 lands at 100 + 200 / 800 * 400 =
  // 200.
  const auto toY = [&](double y) { return rect.top() + (height - (y - bottom)) / height * rect.height(); };
  const QSizeF view = _viewSize;
  const double zoom = PdfMatrix4Ext::zoom(_current);
  const double margin = _params.pageMargin;
  const std::size_t count = dest.params.size();
  switch (dest.command) {
    case PdfDestCommand::xyz: {
      if (count < 2) return std::nullopt;
      double destZoom = 1;
      // A third parameter that is null or 0 keeps the current zoom, while leaving it out
      // altogether gives zoom 1.
      if (count >= 3) destZoom = dest.params[2] && *dest.params[2] != 0 ? *dest.params[2] : zoom;
      // The target goes to the view's top-left corner, but calcMatrixFor expects the centre, hence
      // the added half view. At zoom 2 in a view 800 wide that is 200 document units.
      return calcMatrixFor(QPointF(toX(param(0)) + view.width() / 2 / destZoom,
                                    toY(param(1)) + view.height() / 2 / destZoom),
                            view, destZoom);
    }
    case PdfDestCommand::fit:
    case PdfDestCommand::fitB:
      return calcMatrixForArea(RectExt::inflateHV(rect, margin, margin), PdfPageAnchor::all);
    case PdfDestCommand::fitH:
    case PdfDestCommand::fitBH:
      if (count != 1) return std::nullopt;
      return calcMatrixFor(QPointF(rect.left(), toY(param(0)) + view.height() / 2 / zoom), view, zoom);
    case PdfDestCommand::fitV:
    case PdfDestCommand::fitBV:
      if (count != 1) return std::nullopt;
      return calcMatrixFor(QPointF(toX(param(0)) + view.width() / 2 / zoom, rect.top()), view, zoom);
    case PdfDestCommand::fitR:
      if (count != 4) return std::nullopt;
      // The parameters come as left, bottom, right, top. Since toY flips the axis, the fourth
      // gives the rectangle's upper edge and the second its lower one.
      return calcMatrixForArea(QRectF(QPointF(toX(param(0)), toY(param(3))), QPointF(toX(param(2)), toY(param(1)))),
                                PdfPageAnchor::all);
    default:
      return std::nullopt;
  }
}

// Moves as little as possible: nothing if the rectangle already lies inside the visible part less
// its margin, a shift at the same zoom if it would fit there, and otherwise a new zoom that shows
// all of it.
QTransform PdfViewerMatrixCalculator::calcMatrixToEnsureRectVisible(const QRectF& rect) const {
  const QRectF visible = visibleRect(ensureVisibleMargin);
  if (RectExt::containsRect(visible, rect)) return _current;
  if (rect.width() <= visible.width() && rect.height() < visible.height()) {
    const auto placed = [](double start, double end, double visibleStart, double visibleEnd) {
      if (start < visibleStart) return start;
      // Shifts the window just by the overshoot. For a visible span of 200..600 and a rectangle at
      // 700..750 the new start is 200 + 150 = 350, so the window ends at 750.
      if (end >= visibleEnd) return visibleStart + (end - visibleEnd);
      return visibleStart;
    };
    const double left = placed(rect.left(), rect.right(), visible.left(), visible.right());
    const double top = placed(rect.top(), rect.bottom(), visible.top(), visible.bottom());
    // Adds back the margin taken off above, so the rectangle has the full visible size again and
    // calcMatrixForRect arrives at the current zoom. Without it, each shift would also zoom in.
    const double grow = ensureVisibleMargin / PdfMatrix4Ext::zoom(_current);
    return calcMatrixForRect(RectExt::inflateHV(QRectF(left, top, visible.width(), visible.height()), grow, grow));
  }
  return calcMatrixForRect(rect, ensureVisibleMargin);
}

