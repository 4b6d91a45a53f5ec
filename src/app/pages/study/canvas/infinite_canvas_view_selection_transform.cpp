// Moving, scaling and rotating a canvas selection by its frame and handles,
// and storing what the drags changed as one undo step.
#include "controllers/infinite_canvas_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "toolkit/async/detach.h"
#include "utils/shifted_stroke_geometry.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Turns a pointer drag on the selection's frame or handles into a move, a scale or a rotation, and
// stores the result through the command manager. A hit test picks the mode, the start records the
// frame and a copy of the selection, and every update works from that start, not from the update
// before. During the drag the strokes stay as they are and only the preview matrix carries them,
// while the other elements are rebuilt each time; the end rebuilds the strokes too. A cancel puts
// the start back. Finished drags only mark the selection dirty, and it is saved before it is let
// go.
const QPointF kScene(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset);
// In screen pixels; the hit test divides it by the display scale, so the squares feel equally
// large at every zoom.
constexpr double kCornerHitSide = 16;
// The order counts: cornerOf picks by index, and where corner squares overlap the hit test takes
// the earlier name.
const QStringList kCorners{QStringLiteral("topLeft"), QStringLiteral("topRight"), QStringLiteral("bottomLeft"),
                           QStringLiteral("bottomRight")};

// A name that matches none of the first three gives the bottom right corner.
QPointF cornerOf(const QRectF& rect, const QString& name) {
  if (name == kCorners[0]) return rect.topLeft();
  if (name == kCorners[1]) return rect.topRight();
  if (name == kCorners[2]) return rect.bottomLeft();
  return rect.bottomRight();
}

// The left and top edges count as inside, the right and bottom ones do not, unlike
// QRectF::contains. For a box from (0, 0) to (10, 10), (0, 5) is in and (10, 5) is out; an empty
// box holds no point.
bool halfOpenContains(const QRectF& box, QPointF point) {
  return point.x() >= box.left() && point.x() < box.right() && point.y() >= box.top() && point.y() < box.bottom();
}

// With the pivot at (10, 10) and a factor of 0.5, the point (30, 10) goes to (20, 10). Elements
// and frame both go through here, which keeps them together.
QPointF scaledAbout(QPointF point, QPointF pivot, double factor) { return pivot + (point - pivot) * factor; }

// A character without a size is taken at the text box's default size.
StyledCharacterList scaledCharacters(const StyledCharacterList& characters, double factor) {
  StyledCharacterList scaled;
  scaled.reserve(characters.size());
  for (const StyledCharacter& character : characters) {
    TextStyle style = character.style;
    if (style.fontSize) style.fontSize = *style.fontSize * factor;
    scaled.push_back(character.copyWith(style));
  }
  return scaled;
}

// The stroke laid through new absolute points, each keeping its pressure.
std::shared_ptr<DrawPath> rebuiltFromAbsolutePoints(const DrawPath& stroke, const std::vector<QPointF>& points,
                                                    std::optional<double> baseStrokeWidth, const QDateTime& now) {
  // Without points there is no box to measure and front() would be undefined, so only the time
  // changes.
  if (points.empty()) return std::make_shared<DrawPath>(stroke.copyWith({.lastUpdateTime = now}));
  // Seeded from the first point, not from zero, which would stretch the box to the canvas origin.
  double minX = points.front().x(), minY = points.front().y(), maxX = minX, maxY = minY;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x());
    minY = std::min(minY, p.y());
    maxX = std::max(maxX, p.x());
    maxY = std::max(maxY, p.y());
  }
  // A new list, because the old stroke still belongs to the drag's start state and must keep its
  // points.
  auto list = StrokePointList::make();
  const StrokePointList& old = *stroke.pointList();
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Pressure is matched by index, so the new points must come in the old order. Points past the
    // old end get full pressure.
    const double pressure = i < old.size() ? old[i].pressure : 1.0;
    // Points are stored relative to the box's top left, which becomes the stroke's offset. (10,
    // 20) and (30, 50) become (0, 0) and (20, 30), with offset (10, 20), width 20 and height 30.
    list->append({points[i].x() - minX, points[i].y() - minY, pressure});
  }
  return std::make_shared<DrawPath>(stroke.copyWith({.baseStrokeWidth = baseStrokeWidth.value_or(stroke.baseStrokeWidth),
                                                     .points = list, .offsetXOfPage = minX, .offsetYOfPage = minY,
                                                     .width = maxX - minX, .height = maxY - minY,
                                                     .lastUpdateTime = now}));
}

// Makes each stored point absolute, maps it and measures the box again from the results, since a
// rotated stroke's box can't be had from the old one. An empty width keeps the stroke's own.
template <typename MapPoint>
std::shared_ptr<DrawPath> remapped(const DrawPath& stroke, MapPoint map, std::optional<double> width,
                                   const QDateTime& now) {
  std::vector<QPointF> points;
  points.reserve(stroke.pointList()->size());
  const QPointF origin(stroke.offsetXOfPage, stroke.offsetYOfPage);
  for (const StrokePoint& p : stroke.pointList()->points()) points.push_back(map(origin + QPointF(p.x, p.y)));
  return rebuiltFromAbsolutePoints(stroke, points, width, now);
}

}  // namespace

// Turns the point back by the selection's rotation instead of turning the frame, so that plain
// upright boxes can be tested.
std::optional<QString> InfiniteCanvasView::_getSelectionHandleAtCanvasPoint(QPointF point) const {
  const auto& bounds = _interaction._selectionBounds;
  if (!bounds || !_interaction.hasSelectedElements()) return std::nullopt;
  // The lower limit keeps a tiny display scale from blowing up the hit squares in the division
  // below.
  const double s = std::max(_effectiveCanvasDisplayScale(), DrawObjectTransformHelpers::smallestZoom);
  const QPointF local = _rotateOffset(point, bounds->center(), -_interaction._selectionRotation);
  // In canvas units: 16 / 2 = 8 at a display scale of 2, and 16 / 0.5 = 32 at a scale of 0.5.
  const double side = kCornerHitSide / s;
  for (const QString& name : kCorners) {
    const QPointF corner = cornerOf(*bounds, name);
    if (halfOpenContains(QRectF(corner - QPointF(side / 2, side / 2), QSizeF(side, side)), local)) return name;
  }
  // Tested last, so a corner wins where its square overlaps the rotate handle's.
  if (halfOpenContains(DrawObjectTransformHelpers::getRotateHandleHitRect(*bounds, s), local))
    return QStringLiteral("rotate");
  return std::nullopt;
}

bool InfiniteCanvasView::_isPointInSelectionBound(QPointF point) const {
  const auto& bounds = _interaction._selectionBounds;
  return bounds && halfOpenContains(*bounds, _rotateOffset(point, bounds->center(), -_interaction._selectionRotation));
}

// No tool and the laser pointer never transform; autoExtract does so only with canvas extraction
// enabled or a pointer dispatcher set.
bool InfiniteCanvasView::_supportsSelectionTransform(std::optional<InfiniteCanvasToolType> tool) const {
  if (!tool || *tool == InfiniteCanvasToolType::laserPointer) return false;
  if (*tool == InfiniteCanvasToolType::autoExtract) return _params.enableCanvasExtract || _params.pointerDispatcher;
  return true;
}

std::optional<InfiniteCanvasView::_SelectionTransformHit> InfiniteCanvasView::_getSelectionTransformHit(
    QPointF global, std::optional<InfiniteCanvasToolType> tool) const {
  // A locked picture is only ever unlocked, never moved.
  if (_isSinglePictureSelection() && _interaction.tempSelectedObjects.front()->textOrPictureInfo.isLocked)
    return std::nullopt;
  if (!_supportsSelectionTransform(tool) || !_interaction.hasSelectedElements()) return std::nullopt;
  const auto point = _globalToCanvas(global);
  if (!point) return std::nullopt;
  // Handles go before the inside, because half of each corner square reaches into the frame and a
  // press there would otherwise start a move.
  if (const auto handle = _getSelectionHandleAtCanvasPoint(*point)) {
    if (*handle == QStringLiteral("rotate")) return _SelectionTransformHit{_SelectionTransformMode::rotate, handle};
    return _SelectionTransformHit{_SelectionTransformMode::scale, handle};
  }
  if (_isPointInSelectionBound(*point)) return _SelectionTransformHit{_SelectionTransformMode::move, std::nullopt};
  return std::nullopt;
}

// Records all that the updates, the end and the cancel work from, so it has to run before any of
// them.
void InfiniteCanvasView::_startSelectionTransform(QPointF global, _SelectionTransformHit hit) {
  const auto point = _globalToCanvas(global);
  const auto& bounds = _interaction._selectionBounds;
  // Leaves before anything is recorded or the toolbar is hidden.
  if (!point || !bounds) return;
  _hideSelectionToolbar();
  _selectionTransformMode = hit.mode;
  _selectionTransformHandle = hit.handle;
  _selectionTransformStartPoint = point;
  _selectionTransformStartCenter = bounds->center();
  _selectionTransformStartRotation = _interaction._selectionRotation;
  // Only a scale has a pivot; one left from an earlier drag must not linger.
  _selectionTransformPivot.reset();
  if (hit.mode == _SelectionTransformMode::scale && hit.handle)
    _selectionTransformPivot =
        DrawObjectTransformHelpers::oppositeResizeAnchor(*bounds, *hit.handle, _interaction._selectionRotation);
  _selectionTransformStartBounds = *bounds;
  // Neutral values, so a drag that ends without an update applies a zero shift, a factor of 1 or a
  // zero angle.
  _selectionPreviewMatrix = QTransform();
  _selectionPreviewTranslation = QPointF();
  _selectionPreviewScale = 1;
  _selectionPreviewRotation = 0;
  // Kept because an earlier drag may still be unsaved; a cancel must bring back that state, not
  // simply clear the flag.
  _selectionDirtyAtTransformStart = _selectionDirty;
  // A deep copy, as the updates keep replacing the live elements while this one holds the values
  // they are computed from.
  _selectionTransformStart = _selectionCopies().deepCopy();
  // The strokes' list itself: only the preview matrix moves them meanwhile.
  _selectionTransformStart->drawPaths = _interaction._tempSelectedPaths;
}

// Always measures from the press point and the start bounds, so rounding doesn't build up over
// many updates and dragging back to the press point undoes the change.
void InfiniteCanvasView::_updateSelectionTransform(QPointF global) {
  const auto point = _globalToCanvas(global);
  if (!_selectionTransformMode || !_selectionTransformStartPoint || !_selectionTransformStartCenter ||
      !_selectionTransformStartBounds || !point)
    return;
  const QPointF p = *point;
  const QPointF start = *_selectionTransformStartPoint;
  const QPointF centre = *_selectionTransformStartCenter;
  const QRectF& b = *_selectionTransformStartBounds;
  switch (*_selectionTransformMode) {
    case _SelectionTransformMode::move: {
      const QPointF d = p - start;
      _selectionPreviewTranslation = d;
      // A shift is the same from any origin, so kScene is not needed here as it is for the scale
      // and the rotation.
      _selectionPreviewMatrix = QTransform::fromTranslate(d.x(), d.y());
      _applyMoveSelection(d, false);
      _interaction._selectionBounds = b.translated(d);
      _interaction._selectionRotation = _selectionTransformStartRotation;
      break;
    }
    case _SelectionTransformMode::scale: {
      if (!_selectionTransformHandle || !_selectionTransformPivot) return;
      const QPointF pivot = *_selectionTransformPivot;
      // Clamped before anything uses it, so that strokes, elements and frame all get the same
      // factor.
      const double k = _clampSelectionScaleToScreenMinimum(
          b, DrawObjectTransformHelpers::anchoredResizeScale(pivot, start, p));
      _selectionPreviewScale = k;
      // The matrix works on coordinates shifted by kScene, so the pivot is shifted too. Qt applies
      // the leftmost matrix first: pivot to the origin, scale, then back.
      const QPointF q = pivot + kScene;
      _selectionPreviewMatrix = QTransform::fromTranslate(-q.x(), -q.y()) * QTransform::fromScale(k, k) *
                                QTransform::fromTranslate(q.x(), q.y());
      _applyScaleSelection(k, false);
      // The frame is stored upright and turned about its own centre, so scaling the centre and the
      // sides also holds for a rotated one. A 100 by 50 frame at (0, 0) with its pivot there and a
      // factor of 2 has its centre go from (50, 25) to (100, 50) and becomes 200 by 100 at (0, 0).
      const QPointF newCentre = scaledAbout(b.center(), pivot, k);
      _interaction._selectionBounds =
          QRectF(newCentre.x() - b.width() * k / 2, newCentre.y() - b.height() * k / 2, b.width() * k, b.height() * k);
      _interaction._selectionRotation = _selectionTransformStartRotation;
      break;
    }
    case _SelectionTransformMode::rotate: {
      // The angle swept round the centre since the press. It isn't wrapped: going from 170 to -170
      // degrees gives -340, which is the same turn as 20.
      const double a = std::atan2(p.y() - centre.y(), p.x() - centre.x()) -
                       std::atan2(start.y() - centre.y(), start.x() - centre.x());
      _selectionPreviewRotation = a;
      const QPointF c = centre + kScene;
      QTransform rotation;
      rotation.rotateRadians(a);
      _selectionPreviewMatrix = QTransform::fromTranslate(-c.x(), -c.y()) * rotation * QTransform::fromTranslate(c.x(), c.y());
      _applyRotateSelection(a, false);
      // Turning about its own centre leaves the upright frame unchanged; only the angle grows.
      _interaction._selectionBounds = b;
      _interaction._selectionRotation = _selectionTransformStartRotation + a;
      break;
    }
  }
  _repaint();
}

// The lower limit is the factor at which both sides reach the minimum extent. For a 100 by 20
// frame and a minimum of 10, that is max(0.1, 0.5) = 0.5.
double InfiniteCanvasView::_clampSelectionScaleToScreenMinimum(const QRectF& bounds, double factor) const {
  const double m = DrawObjectTransformHelpers::minimumResizeSelectionExtent(_effectiveCanvasDisplayScale());
  // Keeps a selection without width or height from dividing by zero.
  const double w = std::max(bounds.width(), 0.001);
  const double h = std::max(bounds.height(), 0.001);
  const double lower = std::max(m / w, m / h);
  // Normally 10, but raised to the lower limit when that is larger, because std::clamp is
  // undefined if its limits cross.
  const double upper = std::max(10.0, lower);
  return std::clamp(factor, lower, upper);
}

// Rebuilds the selection from the start copy, with d as the whole shift since the press. Updates
// pass false for updatePaths, since strokes moved here and by the preview matrix would shift
// twice; the end passes true.
void InfiniteCanvasView::_applyMoveSelection(QPointF d, bool updatePaths) {
  if (!_selectionTransformStart) return;
  _selectionDirty = true;
  const LassoDrawObject& from = *_selectionTransformStart;
  const QDateTime now = QDateTime::currentDateTime();
  auto& s = _interaction;
  if (updatePaths) {
    s._tempSelectedPaths.clear();
    for (const auto& stroke : from.drawPaths) {
      // The points are relative to the offset, so moving the offset is enough.
      auto moved = std::make_shared<DrawPath>(stroke->copyWith(
          {.offsetXOfPage = stroke->offsetXOfPage + d.x(), .offsetYOfPage = stroke->offsetYOfPage + d.y(),
           .lastUpdateTime = now}));
      // Laid at once where the drag let go, with no stand-in.
      shifted_stroke_geometry::reuse(*stroke, *moved, kScene);
      s._tempSelectedPaths.push_back(std::move(moved));
    }
  }
  s.tempSelectedObjects.clear();
  for (const auto& object : from.textOrPictures) {
    // The start holds pointers, so each object is copied before it is changed; otherwise the next
    // update would begin from moved objects.
    auto copy = LassoDrawObject::copyOf(*object);
    TextOrPictureInfo& r = copy->textOrPictureInfo;
    r = r.copyWith({.offsetX = r.offsetX + d.x(), .offsetY = r.offsetY + d.y(), .lastUpdateTime = now});
    s.tempSelectedObjects.push_back(copy);
  }
  // Taken afresh from the start, which is why adding d below doesn't pile up from update to
  // update.
  s.tempSelectedTapes = from.tapes;
  for (Tape& tape : s.tempSelectedTapes) {
    tape.start += d;
    tape.end += d;
    tape.lastUpdateTime = now;
  }
  s.tempSelectedGlyphs.clear();
  for (const auto& glyph : from.glyphs)
    s.tempSelectedGlyphs.push_back(
        glyph.copyWith({.offsetX = glyph.offsetX + d.x(), .offsetY = glyph.offsetY + d.y(), .lastUpdateTime = now}));
}

// The factor is relative to the size at the press, and the fixed point is the pivot set at the
// start; without a pivot nothing changes.
void InfiniteCanvasView::_applyScaleSelection(double k, bool updatePaths) {
  if (!_selectionTransformStart || !_selectionTransformPivot) return;
  _selectionDirty = true;
  const QPointF q = *_selectionTransformPivot;
  const LassoDrawObject& from = *_selectionTransformStart;
  const QDateTime now = QDateTime::currentDateTime();
  auto& s = _interaction;
  const auto scale = [&](QPointF point) { return scaledAbout(point, q, k); };
  if (updatePaths) {
    s._tempSelectedPaths.clear();
    // The pen width grows with the points, so the stroke keeps its proportions.
    for (const auto& stroke : from.drawPaths)
      s._tempSelectedPaths.push_back(remapped(*stroke, scale, stroke->baseStrokeWidth * k, now));
  }
  s.tempSelectedObjects.clear();
  for (const auto& object : from.textOrPictures) {
    auto copy = LassoDrawObject::copyOf(*object);
    TextOrPictureInfo& r = copy->textOrPictureInfo;
    // The offset is treated as the element's centre, so scaling it along with width and height
    // scales the whole box about the pivot.
    const QPointF centre = scale({r.offsetX, r.offsetY});
    TextOrPictureInfo::Changes changes{.offsetX = centre.x(), .offsetY = centre.y(), .width = r.width * k,
                                       .height = r.height * k, .lastUpdateTime = now};
    // Text must have its character sizes scaled too, or it would keep its size in a changed box.
    // Pictures keep their data.
    if (r.type != EDrawType::picture) {
      const StyledCharacterList chars = scaledCharacters(r.combineChars, k);
      changes.data = TextOrPictureInfo::serializeStyledCharacterList(chars);
    }
    r = r.copyWith(changes);
    s.tempSelectedObjects.push_back(copy);
  }
  s.tempSelectedTapes = from.tapes;
  for (Tape& tape : s.tempSelectedTapes) {
    tape.start = scale(tape.start);
    tape.end = scale(tape.end);
    tape.width *= k;
    tape.lastUpdateTime = now;
  }
  s.tempSelectedGlyphs.clear();
  for (const auto& glyph : from.glyphs) {
    const QPointF centre = scale({glyph.offsetX, glyph.offsetY});
    // Sizes stop at 1: a font size of 12 at a factor of 0.05 would be 0.6 and becomes 1. The
    // centre is still scaled by the full factor.
    s.tempSelectedGlyphs.push_back(glyph.copyWith({.fontSize = std::max(glyph.fontSize * k, 1.0),
                                                   .offsetX = centre.x(), .offsetY = centre.y(),
                                                   .width = std::max(glyph.width * k, 1.0),
                                                   .height = std::max(glyph.height * k, 1.0),
                                                   .lastUpdateTime = now}));
  }
}

// Objects and glyphs turn by moving their centre and adding to their own angle; strokes and tapes
// are turned through their points and ends.
void InfiniteCanvasView::_applyRotateSelection(double a, bool updatePaths) {
  if (!_selectionTransformStart || !_selectionTransformStartCenter) return;
  _selectionDirty = true;
  const QPointF c = *_selectionTransformStartCenter;
  const LassoDrawObject& from = *_selectionTransformStart;
  const QDateTime now = QDateTime::currentDateTime();
  auto& s = _interaction;
  const auto rotate = [&](QPointF point) { return _rotateOffset(point, c, a); };
  if (updatePaths) {
    s._tempSelectedPaths.clear();
    for (const auto& stroke : from.drawPaths) s._tempSelectedPaths.push_back(remapped(*stroke, rotate, std::nullopt, now));
  }
  s.tempSelectedObjects.clear();
  for (const auto& object : from.textOrPictures) {
    auto copy = LassoDrawObject::copyOf(*object);
    TextOrPictureInfo& r = copy->textOrPictureInfo;
    const QPointF centre = rotate({r.offsetX, r.offsetY});
    r = r.copyWith({.offsetX = centre.x(), .offsetY = centre.y(), .radian = r.radian + a, .lastUpdateTime = now});
    s.tempSelectedObjects.push_back(copy);
  }
  s.tempSelectedTapes = from.tapes;
  for (Tape& tape : s.tempSelectedTapes) {
    tape.start = rotate(tape.start);
    tape.end = rotate(tape.end);
    tape.lastUpdateTime = now;
  }
  s.tempSelectedGlyphs.clear();
  for (const auto& glyph : from.glyphs) {
    const QPointF centre = rotate({glyph.offsetX, glyph.offsetY});
    s.tempSelectedGlyphs.push_back(glyph.copyWith(
        {.offsetX = centre.x(), .offsetY = centre.y(), .radian = glyph.radian + a, .lastUpdateTime = now}));
  }
}

void InfiniteCanvasView::_endSelectionTransform() {
  if (!_selectionTransformMode) return;
  switch (*_selectionTransformMode) {
    case _SelectionTransformMode::move:
      _applyMoveSelection(_selectionPreviewTranslation, true);
      break;
    case _SelectionTransformMode::scale:
      _applyScaleSelection(_selectionPreviewScale, true);
      break;
    case _SelectionTransformMode::rotate:
      _applyRotateSelection(_selectionPreviewRotation, true);
      break;
  }
  // Must follow the apply calls, which read the start state cleared here. It also drops the
  // preview matrix before the repaint, as the strokes now hold the change themselves.
  _resetSelectionTransformState();
  // Encodes ahead in the background. The strokes go in as a parameter, which the coroutine keeps
  // in its own frame, and a failure is only logged.
  tk::detach([](DrawPathList strokes) -> QCoro::Task<void> {
    try {
      co_await DrawPath::preparePointEncodingAsync(std::move(strokes));
    } catch (const std::exception& error) {
      qWarning().noquote() << QStringLiteral("笔迹采样预编码失败：") + QString::fromUtf8(error.what());
    }
  }(_interaction._tempSelectedPaths), QStringLiteral("encoding moved strokes"));
  _refreshSelectionToolbarIfNeeded();
  _repaint();
}

// A gesture turned into a viewport gesture: everything goes back to where
// the drag found it, so no half-done drag is ever stored.
void InfiniteCanvasView::_cancelSelectionTransform() {
  if (!_selectionTransformMode || !_selectionTransformStart) {
    // No drag is under way, so there is nothing to put back.
    _resetSelectionTransformState();
    return;
  }
  // Has to come before the reset, which lets go of the start copy.
  _setSelectionCopies(*_selectionTransformStart);
  _interaction._selectionBounds = _selectionTransformStartBounds;
  _interaction._selectionRotation = _selectionTransformStartRotation;
  _selectionDirty = _selectionDirtyAtTransformStart;
  _resetSelectionTransformState();
  _refreshSelectionToolbarIfNeeded();
  _repaint();
}

// Leaves the pivot and the preview's shift, factor and angle alone, since the next start sets them
// anew.
void InfiniteCanvasView::_resetSelectionTransformState() {
  _selectionPreviewMatrix = QTransform();
  _selectionTransformMode.reset();
  _selectionTransformHandle.reset();
  _selectionTransformStartPoint.reset();
  _selectionTransformStartCenter.reset();
  _selectionTransformStartRotation = 0;
  _selectionTransformStartBounds.reset();
  _selectionTransformStart.reset();
}

// Gives true when the changes are stored or there is nothing to do, and false when storing fails.
QCoro::Task<bool> InfiniteCanvasView::_saveDirtySelection() {
  // A save already running is joined, so two callers never store the same change twice at once.
  if (_selectionSaveFuture) co_return co_await *_selectionSaveFuture;
  if (!_selectionDirty || !_interaction.hasSelectedElements() || !_commandManager) co_return true;
  // A copy of its own, so changes to the live selection during the save don't reach what is being
  // written.
  const LassoDrawObject snapshot = _selectionCopies().deepCopy();
  // Has no captures, because a coroutine lambda's captures die with the lambda object while its
  // parameters live on in the frame.
  auto save = [](std::shared_ptr<CommandManager> manager, const void* key,
                 LassoDrawObject snapshot) -> QCoro::Task<bool> {
    co_return co_await manager->saveSelectionAsync(key, [manager, snapshot]() -> QCoro::Task<bool> {
      return manager->commandUpdateFromTempAsync(snapshot.drawPaths, snapshot.glyphs, snapshot.tapes,
                                                 snapshot.objectRecords());
    });
  };
  _selectionSaveFuture.emplace(save(_commandManager, this, snapshot));
  // A local handle, so the wait doesn't depend on the member, which goes away with the view.
  const tk::SharedTask<bool> running = *_selectionSaveFuture;
  QPointer<InfiniteCanvasView> self(this);
  bool saved = false;
  try {
    saved = co_await running;
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("保存选区失败：") + QString::fromUtf8(error.what());
  }
  // The view may have been destroyed during the wait, so no member is touched before this check.
  if (!self) co_return saved;
  if (saved) _selectionDirty = false;
  _selectionSaveFuture.reset();
  co_return saved;
}

// Lets go of the selection only once its changes are stored; an unchanged one goes at once.
QCoro::Task<void> InfiniteCanvasView::_finishSelectionWithPreviewAsync() {
  if (_isFinishingSelection) co_return;
  if (!_selectionDirty && !_selectionSaveFuture) {
    _resetSelection();
    co_return;
  }
  QPointer<InfiniteCanvasView> self(this);
  _isFinishingSelection = true;
  _hideSelectionToolbar();
  _repaint();
  const bool saved = co_await _saveDirtySelection();
  // Stops if the view is gone or the flag was cleared during the wait, as the selection is then no
  // longer this call's to drop.
  if (!self || !_isFinishingSelection) co_return;
  _isFinishingSelection = false;
  if (saved) {
    _resetSelection();
    co_return;
  }
  // The save failed, so the selection stays and remains dirty for another try.
  _selectionDirty = true;
  _repaint();
}
