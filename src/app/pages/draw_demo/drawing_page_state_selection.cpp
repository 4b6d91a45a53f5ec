/*
 * Selects strokes with a lasso and drags, scales or rotates copies of them. A press picks the
 * gesture; moves change the selected copies or, while rotating, just the box's angle; the release
 * writes the copies back into strokes by id. The box is stored upright with its angle beside it,
 * so points are turned back into its frame before hit tests.
 */
#include "pages/draw_demo/drawing_page_state.h"

#include "pages/draw_demo/point_bounds.h"

#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace draw_demo {

namespace {

// A lasso narrower and lower than this is a scribble next to a stroke rather
// than a loop around it, and selects by nearness instead.
constexpr double kSmallLassoSize = 20;
constexpr double kNearLasso = 10;
// These limit the factor of a single move event, not the total, since each event scales from the
// size the last one left.
constexpr double kMinScale = 0.01;
constexpr double kMaxScale = 20;
// Shrinking stops when the box's smaller side would go below this.
constexpr double kMinBoxSide = 15;
constexpr double kBoxMargin = 3;

double distance(QPointF a, QPointF b) { return QLineF(a, b).length(); }

// Divides by the count, so the list must not be empty.
QPointF meanOf(const std::vector<QPointF>& points) {
  QPointF sum;
  for (QPointF point : points) sum += point;
  return sum / double(points.size());
}

// Left and top edges in, right and bottom edges out.
bool containsHalfOpen(const QRectF& box, QPointF point) {
  return point.x() >= box.left() && point.x() < box.right() && point.y() >= box.top() && point.y() < box.bottom();
}

QRectF squareAround(QPointF centre, double side) {
  return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

// The rotate handle would fall into the default as well; _handleScaling returns before asking for
// its corner.
QPointF cornerOf(const QRectF& box, ResizeHandle handle) {
  switch (handle) {
    case ResizeHandle::topLeft:
      return box.topLeft();
    case ResizeHandle::topRight:
      return box.topRight();
    case ResizeHandle::bottomLeft:
      return box.bottomLeft();
    default:
      return box.bottomRight();
  }
}

QPointF rotateHandleCentre(const QRectF& box) {
  return QPointF(box.center().x(), box.top() - DrawingPageState::rotateHandleDistance);
}

// Changes points through the shared pointers, so the const list does not protect them; the
// selection must hold copies or the strokes would change in mid-gesture.
template <typename Change>
void forEachSelectedPoint(const DrawingPathList& selection, Change change) {
  for (const auto& path : selection)
    for (DrawingPoint& point : path->points) point.offset = change(point.offset);
}

double angleOf(QPointF vector) { return std::atan2(vector.y(), vector.x()); }

}  // namespace

// With y pointing down, a positive angle turns clockwise on screen: (1, 0) turned by 90 degrees
// about the origin becomes (0, 1), which lies below it.
QPointF DrawingPageState::_rotatePoint(QPointF point, QPointF centre, double angle) {
  const QPointF d = point - centre;
  return QPointF(d.x() * std::cos(angle) - d.y() * std::sin(angle) + centre.x(),
                 d.x() * std::sin(angle) + d.y() * std::cos(angle) + centre.y());
}

void DrawingPageState::_startSelectGesture(QPointF position) {
  if (selectedStrokes.empty()) return _startLasso(position);
  // Handles are tested before the box, because part of each corner's square lies inside it and a
  // press there would otherwise start a drag.
  if (const auto handle = _getHandleAtPoint(position)) {
    isTransforming = true;
    activeHandle = handle;
    transformStart = position;
    rotationAtGrab = selectionRotation;
  } else if (_isPointInSelectionBound(position)) {
    isDragging = true;
    lastDragPosition = position;
  } else {
    _startLasso(position);
  }
}

// The old selection goes at the press, so a tap outside the box simply deselects: its lasso has
// too few points to select anything.
void DrawingPageState::_startLasso(QPointF position) {
  isLassoing = true;
  lassoPoints = {position};
  selectedStrokes.clear();
  selectionBounds.reset();
  selectionRotation = 0;
  pendingRotation = 0;
}

void DrawingPageState::_selectPathsInLasso(const std::vector<QPointF>& lasso) {
  // Fewer than three points enclose no area; the selection stays empty, as _startLasso left it.
  if (lasso.size() < 3) return;
  QPainterPath polygon;
  polygon.addPolygon(QPolygonF(QList<QPointF>(lasso.begin(), lasso.end())));
  polygon.closeSubpath();
  // With the winding rule an area circled twice in the same direction still counts as inside; the
  // odd-even rule would leave it out.
  polygon.setFillRule(Qt::WindingFill);
  const QRectF bounds = pointBounds(lasso);
  // Both sides must be short: a lasso 60 wide and 5 high is not small.
  const bool small = bounds.width() < kSmallLassoSize && bounds.height() < kSmallLassoSize;
  const QPointF centre = meanOf(lasso);
  const auto selected = [&](const DrawingPath& path) {
    if (path.points.empty()) return false;
    const bool inside = std::any_of(path.points.begin(), path.points.end(),
                                    [&](const DrawingPoint& point) { return polygon.contains(point.offset); });
    // One point inside is enough to select a stroke; the nearness tests below are for small lassos
    // that caught none of its points.
    if (inside || !small) return inside;
    const bool nearCentre = std::any_of(path.points.begin(), path.points.end(), [&](const DrawingPoint& point) {
      return distance(point.offset, centre) < kNearLasso;
    });
    // Only the stroke's last point is compared with the lasso's own points.
    return nearCentre || std::any_of(lasso.begin(), lasso.end(), [&](QPointF lassoPoint) {
             return distance(path.points.back().offset, lassoPoint) < kNearLasso;
           });
  };
  DrawingPathList chosen;
  for (const auto& stroke : strokes)
    if (selected(*stroke)) chosen.push_back(stroke);
  // Copies, so that moving the selection leaves strokes alone until the release.
  selectedStrokes = deepCopy(chosen);
}

// Starts a fresh upright box around the selected points, dropping any earlier angle.
void DrawingPageState::_updateSelectionBounds() {
  selectionRotation = 0;
  pendingRotation = 0;
  std::vector<QPointF> points;
  double widest = 0;
  for (const auto& path : selectedStrokes) {
    for (const DrawingPoint& point : path->points) points.push_back(point.offset);
    widest = std::max(widest, path->baseStrokeWidth);
  }
  if (points.empty()) {
    selectionBounds.reset();
    return;
  }
  // A widest stroke of 10 gives a margin of 5 + 3 = 8 on each side.
  const double margin = widest / 2 + kBoxMargin;
  selectionBounds = pointBounds(points).adjusted(-margin, -margin, margin, margin);
}

// Turns the point back by the box's angle so a rotated box can be tested as an upright one.
// Callers must have checked that selectionBounds is set.
QPointF DrawingPageState::_unturned(QPointF point) const {
  return _rotatePoint(point, selectionBounds->center(), -selectionRotation);
}

bool DrawingPageState::_isPointInSelectionBound(QPointF point) const {
  if (selectedStrokes.empty() || !selectionBounds) return false;
  return containsHalfOpen(*selectionBounds, _unturned(point));
}

std::optional<ResizeHandle> DrawingPageState::_getHandleAtPoint(QPointF point) const {
  if (selectedStrokes.empty() || !selectionBounds) return std::nullopt;
  const QPointF q = _unturned(point);
  for (ResizeHandle corner : cornerHandles)
    if (containsHalfOpen(squareAround(cornerOf(*selectionBounds, corner), handleSize), q)) return corner;
  // With the box's top at y = 100 the handle is centred at 80 and its square runs from 74 up to,
  // but not including, 86.
  if (containsHalfOpen(squareAround(rotateHandleCentre(*selectionBounds), handleSize), q))
    return ResizeHandle::rotate;
  return std::nullopt;
}

void DrawingPageState::_moveSelection(QPointF position) {
  const QPointF delta = position - *lastDragPosition;
  forEachSelectedPoint(selectedStrokes, [&](QPointF offset) { return offset + delta; });
  if (selectionBounds) selectionBounds->translate(delta);
  // The next delta is measured from here; without this, earlier movement would be added again.
  lastDragPosition = position;
}

void DrawingPageState::_handleResizeOrRotate(QPointF point) {
  if (!selectionBounds || !transformStart || !activeHandle) return;
  if (*activeHandle == ResizeHandle::rotate) return _handleRotating(point);
  _handleScaling(point - *transformStart, *activeHandle);
  // Scaling goes from event to event, so the reference point moves along. A rotation has returned
  // above and keeps its grab point.
  transformStart = point;
}

void DrawingPageState::_handleScaling(QPointF movement, ResizeHandle handle) {
  if (selectedStrokes.empty() || !selectionBounds || handle == ResizeHandle::rotate) return;
  const QRectF box = *selectionBounds;
  const QPointF centre = box.center();
  // The movement is in canvas coordinates, so the corner is taken where it appears, after
  // rotation.
  const QPointF corner = _rotatePoint(cornerOf(box, handle), centre, selectionRotation);
  const double grabDistance = distance(centre, corner);
  // A corner 50 from the centre pulled 10 straight outwards gives 60 / 50 = 1.2. A box with no
  // extent would divide by zero and keeps factor 1.
  double factor = grabDistance > 0 ? distance(centre, corner + movement) / grabDistance : 1;
  factor = std::clamp(factor, kMinScale, kMaxScale);
  const double smallerSide = std::min(box.width(), box.height());
  // For a box of 60 by 20, a factor of 0.5 would leave a side of 10, so it is raised to 15 / 20 =
  // 0.75. A box already below the limit is exempt, as this would force it to grow.
  if (smallerSide >= kMinBoxSide && smallerSide * factor < kMinBoxSide)
    factor = std::max(factor, kMinBoxSide / smallerSide);
  if (factor == 1) return;
  const QSizeF size = box.size() * factor;
  // The centre stays put, so the box's angle still turns about the same point.
  selectionBounds = QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
  for (const auto& path : selectedStrokes) path->baseStrokeWidth *= factor;
  forEachSelectedPoint(selectedStrokes, [&](QPointF offset) { return centre + (offset - centre) * factor; });
}

// Measures the total angle since the grab: from straight above the centre to its right is +90
// degrees. The difference can jump by a full turn where atan2 wraps, which puts points in the same
// place. The caller has checked the box and the grab point.
void DrawingPageState::_handleRotating(QPointF point) {
  const QPointF centre = selectionBounds->center();
  pendingRotation = angleOf(point - centre) - angleOf(*transformStart - centre);
  selectionRotation = rotationAtGrab + pendingRotation;
}

// Turns the points once, by the whole angle of the gesture. selectionRotation is kept, so the box
// stays turned along with its strokes.
void DrawingPageState::_applyRotatResultToTemp() {
  if (selectedStrokes.empty() || !selectionBounds) return;
  const double angle = selectionRotation - rotationAtGrab;
  if (angle == 0) return;
  const QPointF centre = selectionBounds->center();
  forEachSelectedPoint(selectedStrokes, [&](QPointF offset) { return _rotatePoint(offset, centre, angle); });
  pendingRotation = 0;
}

// Each copy replaces the stroke with its id in the same slot, so the stacking order stays. A copy
// whose stroke has left the list, for instance through undo, is skipped and not added back.
void DrawingPageState::_applyTempPathResult() {
  for (const auto& copy : selectedStrokes) {
    const auto original =
        std::find_if(strokes.begin(), strokes.end(), [&](const auto& stroke) { return stroke->id == copy->id; });
    if (original != strokes.end()) *original = copy->copyWith();
  }
}

}  // namespace draw_demo
