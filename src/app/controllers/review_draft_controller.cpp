/*
 * Turns presses, moves and lifts on a scratch board into drawn strokes, erasing, lasso selection
 * and dragging. A press picks a gesture mode from the current tool, moves are routed by that mode,
 * and a lift or a cancel ends the gesture and puts the mode back to idle. Strokes are plain values
 * matched by id: an edit builds a changed list and sets it whole. A press with a stroke tool can
 * also start a hold timer that swaps the new stroke for erasing until the gesture ends. Settings
 * come from a DrawController that may be absent, so its readers carry fallbacks.
 */
#include "controllers/review_draft_controller.h"

#include <QLineF>
#include <QPolygonF>
#include <QUuid>

#include <algorithm>

#include "controllers/draw_controller.h"
#include "controllers/lasso_controller.h"
#include "folira/drawpath/fountain_distance_sampler.h"
#include "base/registered_controller.h"
#include "toolkit/async/detach.h"

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Positive-area overlap; touching edges do not count.
bool overlaps(const QRectF& a, const QRectF& b) {
  // The strict comparisons exclude shared edges, yet a zero-size rectangle strictly inside the
  // other still passes: a point at 5 against 0 to 10 gives 5 < 10 and 0 < 5.
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

QRectF squareAround(QPointF centre, double half) {
  return QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
}

// Lasso and pan have no counterpart among the drawing tools, so they give no value and
// setCurrentTool leaves the application's tool alone.
std::optional<DrawToolType> drawToolOf(ReviewDraftTool tool) {
  switch (tool) {
    case ReviewDraftTool::pen: return DrawToolType::pen;
    case ReviewDraftTool::ballPointPen: return DrawToolType::ballPointPen;
    case ReviewDraftTool::marker: return DrawToolType::marker;
    case ReviewDraftTool::eraser: return DrawToolType::eraser;
    case ReviewDraftTool::lasso:
    case ReviewDraftTool::pan: break;
  }
  return std::nullopt;
}

}  // namespace

ReviewDraftController::ReviewDraftController()
    : _drawController(registeredController<DrawController>()),
      _lassoController(registeredController<LassoController>()) {
  // Single shot, because one press may turn into erasing at most once; the next press starts the
  // timer again.
  _pressureEraserTimer.setSingleShot(true);
  _pressureEraserTimer.setInterval(pressureEraserHoldMs);
  _pressureEraserTimer.callOnTimeout([this] { _confirmPressureEraser(); });
}

// Defined here and not in the header, where FountainDistanceSampler is only declared: destroying
// the unique_ptr needs the complete type.
ReviewDraftController::~ReviewDraftController() = default;

void ReviewDraftController::onInit() { currentTool.set(_initialTool()); }

// When no controller was registered at construction, each call looks again, so one registered
// later is still found. The result can be null and callers must check it.
std::shared_ptr<DrawController> ReviewDraftController::_activeDrawController() const {
  return _drawController ? _drawController : registeredController<DrawController>();
}

ReviewDraftTool ReviewDraftController::_initialTool() const {
  const auto draw = _activeDrawController();
  if (!draw) return ReviewDraftTool::pen;
  // The board takes over the application's tool. It has no pencil, so a pencil becomes the pen.
  switch (draw->currentTool.value()) {
    case DrawToolType::ballPointPen: return ReviewDraftTool::ballPointPen;
    case DrawToolType::marker: return ReviewDraftTool::marker;
    case DrawToolType::eraser: return ReviewDraftTool::eraser;
    case DrawToolType::pen:
    case DrawToolType::pencil: break;
  }
  return ReviewDraftTool::pen;
}

void ReviewDraftController::setCurrentTool(ReviewDraftTool tool) {
  // The cancel must come before the new tool is set: it may put back the tool held before a
  // pressure erase, which would otherwise overwrite the choice made here.
  handlePointerCancel();
  if (tool != ReviewDraftTool::lasso) clearSelection();
  if (const auto drawTool = drawToolOf(tool)) {
    if (const auto draw = _activeDrawController()) {
      // The application's tool changes asynchronously and nothing waits for it; the board's own
      // currentTool is set at once below.
      tk::detach(draw->setCurrentToolAsync(*drawTool, true), QStringLiteral("choosing the drawing tool"));
    }
  }
  currentTool.set(tool);
}

double ReviewDraftController::eraserRadius() const {
  const auto draw = _activeDrawController();
  return draw ? draw->eraserSetting.eraserRadius.value() : 5;
}

EraserMode ReviewDraftController::eraserMode() const {
  const auto draw = _activeDrawController();
  return draw ? draw->eraserSetting.eraserMode.value() : EraserMode::partial;
}

ReviewDraftController::_ReviewDraftToolStyle ReviewDraftController::_resolveToolStyle(ReviewDraftTool tool) const {
  const auto draw = _activeDrawController();
  // A null setting means there is no DrawController, and the width and opacity passed in are then
  // used with black.
  const auto fromSetting = [&](PathSetting* setting, EBrushType brush, double width, int opacity) {
    if (!setting) return _ReviewDraftToolStyle{brush, Qt::black, width, opacity};
    return _ReviewDraftToolStyle{brush, QColor::fromRgba(setting->color.value()), setting->strokeWidth.value(),
                                 int(setting->opacity.value())};
  };
  switch (tool) {
    case ReviewDraftTool::pen: return fromSetting(draw ? &draw->penSetting : nullptr, EBrushType::pen, 5, 255);
    case ReviewDraftTool::ballPointPen:
      return fromSetting(draw ? &draw->ballPointPenSetting : nullptr, EBrushType::ballPoitPen, 5, 255);
    case ReviewDraftTool::marker:
      return fromSetting(draw ? &draw->markerSetting : nullptr, EBrushType::marker, 20, 127);
    case ReviewDraftTool::eraser:
    case ReviewDraftTool::lasso:
    case ReviewDraftTool::pan: break;
  }
  // Reached by the tools that draw nothing. _startStroke runs for the three stroke tools only, so
  // this value just completes the function.
  return {EBrushType::pen, Qt::black, 5, 255};
}

// Pointers.

void ReviewDraftController::handlePointerDown(QPointF point, bool pressureEraserAllowed, QPointF globalPosition,
                                              double pressure, double eraserPressure, double displayScale) {
  switch (currentTool.value()) {
    case ReviewDraftTool::pen:
    case ReviewDraftTool::ballPointPen:
    case ReviewDraftTool::marker:
      // The stroke has to exist before the hold window opens, since _confirmPressureEraser acts
      // only in drawing mode and removes this stroke.
      _startStroke(point, pressure, displayScale);
      _openPressureEraserWindow(pressureEraserAllowed, globalPosition, point, eraserPressure);
      _updatePressureEraserCandidate(globalPosition, point, eraserPressure);
      break;
    case ReviewDraftTool::eraser:
      _mode = _ReviewDraftGestureMode::erasing;
      eraserPosition.set(point);
      _eraseAt(point);
      break;
    case ReviewDraftTool::lasso: {
      const auto& selected = selection.value();
      // The margin lets a press slightly outside the selection still grab it. Bounds from (10, 10)
      // to (50, 30) give a zone from (-6, -6) to (66, 46), so a press at x = 66 starts a new lasso
      // instead.
      const double margin = selectionDragMargin;
      const QRectF dragZone = selected ? selected->bounds.adjusted(-margin, -margin, margin, margin) : QRectF();
      // Left and top edges inside, right and bottom outside.
      if (selected && point.x() >= dragZone.left() && point.x() < dragZone.right() && point.y() >= dragZone.top() &&
          point.y() < dragZone.bottom()) {
        _mode = _ReviewDraftGestureMode::draggingSelection;
        _dragStart = point;
        // Copies of the strokes as they were at the press; _dragSelection places each move from
        // these and not from the already moved strokes.
        _dragSnapshot.clear();
        for (const auto& stroke : strokes.value()) {
          if (std::ranges::find(selected->strokeIds, stroke.id) != selected->strokeIds.end()) {
            _dragSnapshot.push_back(stroke);
          }
        }
      } else {
        _mode = _ReviewDraftGestureMode::lassoSelecting;
        clearSelection();
        lassoPoints.set({point});
      }
      break;
    }
    case ReviewDraftTool::pan: break;
  }
}

void ReviewDraftController::handlePointerMove(QPointF point, QPointF globalPosition, double pressure,
                                              double eraserPressure) {
  // Does nothing unless the hold timer is running, so it can be called for every gesture.
  _updatePressureEraserCandidate(globalPosition, point, eraserPressure);
  switch (_mode) {
    case _ReviewDraftGestureMode::drawing: _appendPoint(point, pressure); break;
    case _ReviewDraftGestureMode::erasing:
      eraserPosition.set(point);
      _eraseAt(point);
      break;
    case _ReviewDraftGestureMode::lassoSelecting: {
      auto points = lassoPoints.value();
      // The distance is taken from the last kept point, so slow movement still adds up: with steps
      // of 0.5 in a straight line, the fourth one reaches 2 and is kept.
      if (points.empty() || QLineF(points.back(), point).length() >= lassoPointSpacing) {
        points.push_back(point);
        lassoPoints.set(std::move(points));
      }
      break;
    }
    case _ReviewDraftGestureMode::draggingSelection: _dragSelection(point); break;
    case _ReviewDraftGestureMode::idle: break;
  }
}

void ReviewDraftController::handlePointerUp() {
  // Stopped first, so that a press lifted before the hold time is over stays a stroke.
  _pressureEraserTimer.stop();
  switch (_mode) {
    case _ReviewDraftGestureMode::draggingSelection: _refreshSelectionBounds(); break;
    case _ReviewDraftGestureMode::lassoSelecting: _commitLasso(); break;
    case _ReviewDraftGestureMode::erasing: eraserPosition.set(std::nullopt); break;
    case _ReviewDraftGestureMode::drawing: _finishStroke(); break;
    case _ReviewDraftGestureMode::idle: break;
  }
  _mode = _ReviewDraftGestureMode::idle;
  _dragStart.reset();
  _dragSnapshot.clear();
  // Comes after the switch, which has by then ended the erasing itself. Without it the board would
  // stay on the eraser after a pressure erase.
  _restoreToolAfterPressureEraser();
}

void ReviewDraftController::handlePointerCancel() {
  _pressureEraserTimer.stop();
  _restoreToolAfterPressureEraser();
  _cancelGesture();
}

void ReviewDraftController::_cancelGesture() {
  // A stroke being drawn stays as drawn so far.
  _mode = _ReviewDraftGestureMode::idle;
  // A cancelled drag is not rolled back either: the strokes stay where the last move put them and
  // the snapshot is simply dropped.
  _activeStroke.reset();
  _sampler.reset();
  _dragStart.reset();
  _dragSnapshot.clear();
  lassoPoints.set({});
  eraserPosition.set(std::nullopt);
}

// Strokes.

void ReviewDraftController::_startStroke(QPointF point, double pressure, double displayScale) {
  const _ReviewDraftToolStyle style = _resolveToolStyle(currentTool.value());
  const auto draw = _activeDrawController();
  // Only this brush type gets a sampler and algorithm version 2; the others keep the raw pointer
  // points. Points are stored relative to the offset, so the first one is (0, 0) with the offset
  // at the press.
  const bool fountain = style.brushType == EBrushType::pen;
  ReviewDraftStroke stroke{.id = newId(),
                           .tool = currentTool.value(),
                           .brushType = style.brushType,
                           .color = style.color,
                           .strokeWidth = style.strokeWidth,
                           .opacity = style.opacity,
                           .strokeAlgorithmVersion = fountain ? 2 : 0,
                           .traceCalmness = draw ? draw->penSetting.traceCalmness.value() : 0.4,
                           .points = {{0, 0, pressure}},
                           .offset = point,
                           .bounds = QRectF(point, QSizeF(0, 0)),
                           .version = 1,
                           .isLivePreview = true};
  // The stroke is now held twice, here as the working copy and in the list for display. The shared
  // id ties them together, and _appendPoint updates both.
  _activeStroke = stroke;
  // The pen's points come evenly spaced on the screen from its sampler.
  _sampler.reset();
  if (fountain) {
    _sampler = std::make_unique<FountainDistanceSampler>(displayScale);
    // The sampler needs the press point too, because _appendPoint rebuilds the whole stroke from
    // its output and would otherwise lose the start.
    _sampler->add({point.x(), point.y(), pressure});
  }
  _mode = _ReviewDraftGestureMode::drawing;
  auto list = strokes.value();
  list.push_back(std::move(stroke));
  strokes.set(std::move(list));
}

void ReviewDraftController::_appendPoint(QPointF point, double pressure) {
  if (!_activeStroke) return;
  const ReviewDraftStroke& stroke = *_activeStroke;
  // Bounds only ever grow during a stroke. They follow the raw pointer position, even when the
  // stored points come from the sampler.
  const QRectF bounds(QPointF(std::min(stroke.bounds.left(), point.x()), std::min(stroke.bounds.top(), point.y())),
                      QPointF(std::max(stroke.bounds.right(), point.x()), std::max(stroke.bounds.bottom(), point.y())));
  std::vector<ReviewDraftPoint> absolute;
  if (_sampler) {
    _sampler->add({point.x(), point.y(), pressure});
    for (const StrokePoint& sampled : _sampler->output()->points()) absolute.push_back({sampled.x, sampled.y, sampled.pressure});
  } else {
    // Goes back to canvas coordinates, because the offset may move with the new point and the
    // stored points are relative to the old one.
    absolute = stroke.absolutePoints();
    absolute.push_back({point.x(), point.y(), pressure});
  }
  ReviewDraftStroke next = stroke;
  // The offset is always the top left of the bounds. A ballpoint stroke from (10, 10) to (7, 14)
  // gets bounds from (7, 10) to (10, 14), offset (7, 10) and points (3, 0) and (0, 4).
  next.offset = bounds.topLeft();
  next.bounds = bounds;
  next.points.clear();
  for (const auto& p : absolute) next.points.push_back({p.x - next.offset.x(), p.y - next.offset.y(), p.pressure});
  next.version = stroke.version + 1;
  auto list = strokes.value();
  auto existing = std::ranges::find(list, next.id, &ReviewDraftStroke::id);
  // If the stroke was taken out of the list while being drawn, the next move puts it back whole.
  if (existing == list.end()) {
    list.push_back(next);
  } else {
    *existing = next;
  }
  _activeStroke = next;
  strokes.set(std::move(list));
}

void ReviewDraftController::_finishStroke() {
  if (_activeStroke) {
    // Only the list's copy needs the flag cleared, since the working copy is dropped right after.
    auto list = strokes.value();
    for (auto& stroke : list) {
      if (stroke.id == _activeStroke->id) stroke.isLivePreview = false;
    }
    strokes.set(std::move(list));
  }
  _activeStroke.reset();
  _sampler.reset();
}

// The pressure eraser: a press hard enough that stays still for a moment
// with a pen turns into erasing, and the pen comes back when it lifts.

bool ReviewDraftController::_reachesPressureEraserThreshold(double eraserPressure) const {
  const auto draw = _activeDrawController();
  // Pressure is limited to 0 to 1 before comparing, so a reading of 1.3 counts as 1. Without a
  // DrawController the threshold is never reached.
  return draw && std::clamp(eraserPressure, 0.0, 1.0) >= draw->eraserSetting.pressureEraserThreshold();
}

void ReviewDraftController::_openPressureEraserWindow(bool allowed, QPointF globalPosition, QPointF point,
                                                      double eraserPressure) {
  _pressureEraserTimer.stop();
  _pressureEraserStart = globalPosition;
  _pressureEraserLatest = globalPosition;
  _pressureEraserCanvasPoint = point;
  // A press that is hard enough from the start counts at once; later moves can only turn this flag
  // on, not off.
  _pressureReached = _reachesPressureEraserThreshold(eraserPressure);
  _toolBeforePressureEraser.reset();
  const auto draw = _activeDrawController();
  // The running timer is what marks the window as open. If it isn't started here, the press
  // remains an ordinary stroke.
  if (allowed && draw && draw->autoSwitchToEraser.value()) _pressureEraserTimer.start();
}

void ReviewDraftController::_updatePressureEraserCandidate(QPointF globalPosition, QPointF point,
                                                           double eraserPressure) {
  if (!_pressureEraserTimer.isActive() || !_pressureEraserStart) return;
  _pressureEraserLatest = globalPosition;
  _pressureEraserCanvasPoint = point;
  // Straight distance from the press, not the length of the path. Going from (100, 100) to (106,
  // 108) is 10 pixels, over the limit of 8; exactly 8 would still be allowed.
  if (QLineF(*_pressureEraserStart, globalPosition).length() > pressureEraserTolerance) {
    // Once it wandered, the press stays a stroke even if it comes back.
    _pressureEraserTimer.stop();
    return;
  }
  // Reaching the threshold once within the hold is enough, even if the pressure drops again before
  // the timer fires.
  _pressureReached = _pressureReached || _reachesPressureEraserThreshold(eraserPressure);
}

void ReviewDraftController::_confirmPressureEraser() {
  // Runs when the hold time is over. If any condition fails, the press simply goes on as a stroke.
  if (!_activeDrawController() || _mode != _ReviewDraftGestureMode::drawing || !_pressureEraserStart ||
      !_pressureReached || QLineF(*_pressureEraserStart, _pressureEraserLatest).length() > pressureEraserTolerance)
    return;
  // What was drawn during the hold belongs to the erasing press, so the whole stroke is removed,
  // not just ended.
  if (_activeStroke) {
    auto list = strokes.value();
    std::erase_if(list, [id = _activeStroke->id](const ReviewDraftStroke& stroke) { return stroke.id == id; });
    strokes.set(std::move(list));
  }
  _activeStroke.reset();
  _sampler.reset();
  // The application's drawing tool stays the pen.
  _toolBeforePressureEraser = currentTool.value();
  currentTool.set(ReviewDraftTool::eraser);
  _mode = _ReviewDraftGestureMode::erasing;
  eraserPosition.set(_pressureEraserCanvasPoint);
  // Erases at the last known point right away, so a press held perfectly still has an effect
  // without another move.
  _eraseAt(_pressureEraserCanvasPoint);
}

void ReviewDraftController::_restoreToolAfterPressureEraser() {
  // Taking the value and emptying it in one step makes a second call harmless. After an ordinary
  // press there is nothing to restore and the tool stays.
  const std::optional<ReviewDraftTool> restored = std::exchange(_toolBeforePressureEraser, std::nullopt);
  _pressureEraserStart.reset();
  if (!restored) return;
  currentTool.set(*restored);
  eraserPosition.set(std::nullopt);
}

// Erasing.

bool ReviewDraftController::strokeHitTest(const ReviewDraftStroke& stroke, QPointF point, double radius) {
  // A cheap box test first, so that distances are computed just for strokes near the eraser.
  if (!overlaps(stroke.inflatedBounds(), squareAround(point, radius + stroke.strokeWidth))) return false;
  for (const auto& p : stroke.absolutePoints()) {
    // Half the drawn width at this point plus the eraser radius. Width 10, pressure 0.5 and radius
    // 5 give 7.5. Pressure counts as at least 0.2, so faint points can still be hit.
    const double limit = std::max(p.pressure, 0.2) * stroke.strokeWidth / 2 + radius;
    if (QLineF(QPointF(p.x, p.y), point).length() <= limit) return true;
  }
  return false;
}

std::vector<ReviewDraftStroke> ReviewDraftController::splitStrokeByErasePoint(const ReviewDraftStroke& stroke,
                                                                              QPointF point, double radius) {
  if (!overlaps(stroke.inflatedBounds(), squareAround(point, radius))) return {stroke};
  std::vector<ReviewDraftStroke> pieces;
  // Collects neighbouring points that survive; an erased point closes the run. With the third of
  // five points erased, the result is two pieces of two points. With all erased, the result is
  // empty and the stroke disappears.
  std::vector<ReviewDraftPoint> run;
  for (const auto& p : stroke.points) {
    const double dx = p.x + stroke.offset.x() - point.x(), dy = p.y + stroke.offset.y() - point.y();
    const double limit = stroke.strokeWidth * std::max(p.pressure, 0.2) * 0.5 + radius;
    // Compares squares to avoid a square root. A point exactly at the limit survives here, while
    // strokeHitTest counts it as hit.
    if (dx * dx + dy * dy < limit * limit) {
      if (!run.empty()) pieces.push_back(_buildStrokeFromPoints(run, stroke));
      run.clear();
    } else {
      run.push_back(p);
    }
  }
  if (!run.empty()) pieces.push_back(_buildStrokeFromPoints(run, stroke));
  // One piece with all the points means nothing was erased. The original is returned with its id,
  // which _eraseAt relies on to tell an untouched stroke from a changed one.
  if (pieces.size() == 1 && pieces.front().points.size() == stroke.points.size()) return {stroke};
  return pieces;
}

ReviewDraftStroke ReviewDraftController::_buildStrokeFromPoints(const std::vector<ReviewDraftPoint>& points,
                                                                const ReviewDraftStroke& source) {
  // Copying the source keeps its tool, colour, width and other style; only identity, version and
  // geometry are replaced.
  ReviewDraftStroke piece = source;
  piece.id = newId();
  piece.version = source.version + 1;
  piece.points.clear();
  if (points.empty()) {
    piece.bounds = QRectF(source.offset, QSizeF(0, 0));
    return piece;
  }
  double minX = points.front().x, minY = points.front().y, maxX = minX, maxY = minY;
  for (const auto& p : points) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  // The points come in relative to the source's offset. With source offset (10, 10) and points (3,
  // 0) and (5, 4), the piece gets offset (13, 10), points (0, 0) and (2, 4), and bounds of 2 by 4.
  piece.offset = source.offset + QPointF(minX, minY);
  piece.bounds = QRectF(piece.offset, QSizeF(maxX - minX, maxY - minY));
  for (const auto& p : points) piece.points.push_back({p.x - minX, p.y - minY, p.pressure});
  return piece;
}

void ReviewDraftController::_eraseAt(QPointF point) {
  const auto draw = _activeDrawController();
  // The setting can protect handwriting from the eraser; without a DrawController erasing goes
  // ahead.
  if (draw && !draw->eraserSetting.eraseHandwriting.value()) return;
  const double radius = eraserRadius();
  std::vector<ReviewDraftStroke> next;
  bool changed = false;
  for (const auto& stroke : strokes.value()) {
    if (eraserMode() == EraserMode::whole) {
      if (strokeHitTest(stroke, point, radius)) {
        changed = true;
      } else {
        next.push_back(stroke);
      }
      continue;
    }
    auto pieces = splitStrokeByErasePoint(stroke, point, radius);
    // No pieces, several pieces or a single piece with a new id all mean the stroke lost points.
    if (pieces.size() != 1 || pieces.front().id != stroke.id) changed = true;
    std::ranges::move(pieces, std::back_inserter(next));
  }
  // Moving the eraser over empty space leaves the strokes and the selection unset.
  if (!changed) return;
  strokes.set(std::move(next));
  // Pieces have new ids, so a selected stroke that was cut drops out of the selection here, and
  // the selection is cleared once none of its strokes are left.
  _refreshSelectionBounds();
}

// The lasso and the selection.

bool ReviewDraftController::strokeInsidePolygon(const ReviewDraftStroke& stroke, const std::vector<QPointF>& polygon) {
  const QPolygonF outline(QList<QPointF>(polygon.begin(), polygon.end()));
  if (!overlaps(stroke.inflatedBounds(), outline.boundingRect())) return false;
  // One point inside is enough to select the stroke. With the winding rule, an area that the
  // outline circles twice in the same direction still counts as inside.
  return std::ranges::any_of(stroke.absolutePoints(), [&outline](const ReviewDraftPoint& p) {
    return outline.containsPoint(QPointF(p.x, p.y), Qt::WindingFill);
  });
}

void ReviewDraftController::_commitLasso() {
  const auto points = lassoPoints.value();
  lassoPoints.set({});
  // Without a LassoController, selecting handwriting is allowed.
  const bool selectsHandwriting = !_lassoController || _lassoController->selectHandwriting.value();
  // Fewer than three points enclose no area, so a tap with the lasso just clears the selection.
  if (points.size() < 3 || !selectsHandwriting) return clearSelection();
  std::vector<ReviewDraftStroke> chosen;
  for (const auto& stroke : strokes.value()) {
    if (strokeInsidePolygon(stroke, points)) chosen.push_back(stroke);
  }
  if (chosen.empty()) return clearSelection();
  ReviewDraftSelection picked;
  for (const auto& stroke : chosen) picked.strokeIds.push_back(stroke.id);
  picked.bounds = _calculateBoundsForStrokes(chosen);
  selection.set(std::move(picked));
}

QRectF ReviewDraftController::_calculateBoundsForStrokes(const std::vector<ReviewDraftStroke>& chosen) {
  // Needs at least one stroke. Both callers return before this when their list is empty.
  QRectF bounds = chosen.front().inflatedBounds();
  for (const auto& stroke : chosen) bounds = bounds.united(stroke.inflatedBounds());
  return bounds;
}

void ReviewDraftController::_dragSelection(QPointF point) {
  if (!_dragStart || _dragSnapshot.empty()) return;
  // Measured from the press, not from the previous move, so nothing accumulates. From (10, 10),
  // moves to (15, 10) and (18, 12) give (5, 0) and then (8, 2), each applied to the snapshot.
  const QPointF delta = point - *_dragStart;
  auto list = strokes.value();
  for (const auto& snapshot : _dragSnapshot) {
    auto target = std::ranges::find(list, snapshot.id, &ReviewDraftStroke::id);
    // A stroke removed during the drag stays removed.
    if (target == list.end()) continue;
    *target = snapshot;
    // The points are relative to the offset, so moving the offset and the bounds moves the whole
    // stroke without touching them.
    target->offset += delta;
    target->bounds.translate(delta);
    target->version = snapshot.version + 1;
  }
  strokes.set(std::move(list));
  _refreshSelectionBounds();
}

void ReviewDraftController::_refreshSelectionBounds() {
  if (!selection.value()) return;
  const auto& ids = selection.value()->strokeIds;
  std::vector<ReviewDraftStroke> selected;
  // Rebuilds the selection from the strokes that still exist, so ids of erased strokes fall out
  // and the bounds follow moved ones.
  for (const auto& stroke : strokes.value()) {
    if (std::ranges::find(ids, stroke.id) != ids.end()) selected.push_back(stroke);
  }
  if (selected.empty()) return clearSelection();
  ReviewDraftSelection refreshed;
  for (const auto& stroke : selected) refreshed.strokeIds.push_back(stroke.id);
  refreshed.bounds = _calculateBoundsForStrokes(selected);
  selection.set(std::move(refreshed));
}

void ReviewDraftController::deleteSelection() {
  if (!selection.value()) return;
  const auto ids = selection.value()->strokeIds;
  auto list = strokes.value();
  std::erase_if(list, [&ids](const ReviewDraftStroke& stroke) { return std::ranges::find(ids, stroke.id) != ids.end(); });
  strokes.set(std::move(list));
  // The ids now point at nothing, so the selection has to go along with its strokes.
  clearSelection();
}

// Viewport and clearing.

void ReviewDraftController::setViewportMatrix(const QTransform& matrix) {
  _viewportMatrix = matrix;
  // The matrix itself is not observable; this counter is what tells observers of a change. It is
  // raised after the matrix is stored, so they read the new one.
  viewportRevision.set(viewportRevision.value() + 1);
}

void ReviewDraftController::resetViewport() {
  // Leaves no saved matrix at all, which viewportMatrix reports as an empty optional and not as an
  // identity transform.
  _viewportMatrix.reset();
  viewportRevision.set(viewportRevision.value() + 1);
}

void ReviewDraftController::clearForNextCard() {
  // Ends the gesture before the strokes are emptied; otherwise the next move would put the active
  // stroke back on the new card's board.
  _cancelGesture();
  strokes.set({});
  clearSelection();
  resetViewport();
}

void ReviewDraftController::clearAll() {
  clearForNextCard();
  enabled.set(false);
  // Returns to the tool matching the application's, so a lasso or pan chosen on the board does not
  // carry over.
  currentTool.set(_initialTool());
}
