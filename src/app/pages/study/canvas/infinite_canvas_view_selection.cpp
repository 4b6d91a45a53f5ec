// What a canvas selection is: the lasso and tap tests that make it, its
// working copies and ids, its frame, and how it is refreshed and let go.
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/card_canvas_tool_state.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/lasso_controller.h"
#include "base/registered_controller.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/lasso_hit_test.h"
#include "toolkit/async/detach.h"
#include "utils/stroke_bounds.h"
#include "utils/stroke_sample_bounds_cache.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Keeps a canvas selection in two forms: sets of ids, filled by the lasso and tap tests, and
// working copies, which _refreshTempSelection takes from the stores by those ids. Frame, angle and
// toolbar are then brought up to date from the copies. While _selectionDirty is set the copies
// hold unsaved edits, so they are stored before others replace them, and they win over the ids if
// storing fails. Changes to the selected strokes also mark the tiles they touch, with a key summed
// from the ids.
const QPointF kScene(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset);

// Strict: boxes that only touch do not overlap.
bool overlapsStrictly(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

QRectF boxAround(QPointF centre, double width, double height) {
  return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

// A glyph's offset is its centre, not its corner: offset (50, 50) with a size of 20 by 10 gives a
// box from 40 to 60 across and 45 to 55 down.
QRectF glyphBounds(const BeautifiedHandwritingGlyph& glyph) {
  return boxAround({glyph.offsetX, glyph.offsetY}, glyph.width, glyph.height);
}

// Left and top edges inside, right and bottom outside.
bool boxContains(const QRectF& box, QPointF point) {
  return point.x() >= box.left() && point.x() < box.right() && point.y() >= box.top() && point.y() < box.bottom();
}

template <typename List, typename IdOf>
bool idsMatch(const QSet<QString>& ids, const List& copies, IdOf idOf) {
  // With equal counts, finding each copy's id in the set is enough to show that the two agree, as
  // long as no two copies share an id.
  if (ids.size() != qsizetype(copies.size())) return false;
  return std::all_of(copies.begin(), copies.end(), [&](const auto& copy) { return ids.contains(idOf(copy)); });
}

template <typename List, typename IdOf>
QSet<QString> idsOf(const List& copies, IdOf idOf) {
  QSet<QString> ids;
  for (const auto& copy : copies) ids.insert(idOf(copy));
  return ids;
}

// A sum does not depend on the order of the ids. The set's own order is unspecified, and
// _refreshTempSelection adds the same hashes in the order of the store, so both ways must reach
// the same key.
std::size_t sumOfHashes(const QSet<QString>& ids) {
  std::size_t sum = 0;
  for (const QString& id : ids) sum += qHash(id);
  return sum;
}

StrokeSampleBoundsCache& sampleBoundsCache() {
  // One cache serves all views and lasts until the program ends.
  static StrokeSampleBoundsCache cache;
  return cache;
}

}  // namespace

bool InfiniteCanvasView::_supportsElementTapSelection(InfiniteCanvasToolType tool) {
  return tool != InfiniteCanvasToolType::eraser && tool != InfiniteCanvasToolType::laserPointer;
}

bool InfiniteCanvasView::_isSinglePictureSelection() const {
  const auto& s = _interaction;
  return s.tempSelectedObjects.size() == 1 &&
         s.tempSelectedObjects.front()->textOrPictureInfo.type == EDrawType::picture && s._tempSelectedPaths.empty() &&
         s.tempSelectedTapes.empty() && s.tempSelectedGlyphs.empty();
}

LassoDrawObject InfiniteCanvasView::_selectionCopies() const {
  return {.textOrPictures = _interaction.tempSelectedObjects, .drawPaths = _interaction._tempSelectedPaths,
          .tapes = _interaction.tempSelectedTapes, .glyphs = _interaction.tempSelectedGlyphs};
}

// Replaces the copies only. The id sets are untouched, so the caller has to keep the two in step.
void InfiniteCanvasView::_setSelectionCopies(const LassoDrawObject& copies) {
  _interaction.tempSelectedObjects = copies.textOrPictures;
  _interaction._tempSelectedPaths = copies.drawPaths;
  _interaction.tempSelectedTapes = copies.tapes;
  _interaction.tempSelectedGlyphs = copies.glyphs;
}

TextOrPictureExList InfiniteCanvasView::_getCanvasDrawObjects() const {
  if (!_drawObjectController) return {};
  TextOrPictureExList objects = _drawObjectController->getDocumentDrawInfo(_params.filePathName);
  // Works on the local list. Objects not placed on the canvas, hidden ones and those on hidden
  // layers are left out here, so lasso, tap and refresh all see the same objects.
  std::erase_if(objects, [&](const auto& object) {
    return object->textOrPictureInfo.positionType != EPositionType::canvas || !object->isVisable ||
           !_isOnVisibleLayer(object->textOrPictureInfo.layerId);
  });
  return objects;
}

std::vector<BeautifiedHandwritingGlyph> InfiniteCanvasView::_getCanvasGlyphs() const {
  return _buildPainterBaseGlyphs();
}

bool InfiniteCanvasView::_isOnSelectableLayer(const QString& layerId) const {
  // Without a layer controller every layer can be selected from.
  return !_layerController || _layerController->canHitTestLayer(layerId);
}

void InfiniteCanvasView::_commitLassoSelection() {
  // Takes the points out at once, so the drawn outline is gone on either way out of the method.
  std::vector<QPointF> points = std::exchange(_interaction.lassoPoints, {});
  // Fewer than three points enclose nothing. The earlier selection stays, since its ids are
  // cleared only further down.
  if (points.size() < 3) {
    _repaint();
    return;
  }
  const LassoHitTest lasso(points);
  const QRectF box = lasso.path().boundingRect();
  auto& s = _interaction;
  s.tempSelectedPathIds.clear();
  s.tempSelectedObjectIds.clear();
  s.tempSelectedTapeIds.clear();
  s.tempSelectedGlyphIds.clear();
  // The card's own settings win over the lasso controller. With neither of them, all four kinds
  // can be selected.
  const auto* card = _params.toolSettings.get();
  const bool text = card ? card->lassoSelectText.value() : !_lassoController || _lassoController->selectText.value();
  const bool picture =
      card ? card->lassoSelectPicture.value() : !_lassoController || _lassoController->selectPicture.value();
  const bool handwriting =
      card ? card->lassoSelectHandwriting.value() : !_lassoController || _lassoController->selectHandwriting.value();
  const bool tape = card ? card->lassoSelectTape.value() : !_lassoController || _lassoController->selectTape.value();
  if (handwriting && _drawController) {
    // The store's index hands over only the strokes near the lasso's box;
    // the winding test then runs on their points.
    const DrawPathList nearby = _queryCanvasPaths(box);
    s.tempSelectedPathIds.reserve(qsizetype(nearby.size()));
    for (const auto& stroke : nearby) {
      // The stroke's page offset is handed along for the winding test, since the lasso is in
      // canvas coordinates.
      if (_isOnSelectableLayer(stroke->layerId) &&
          lasso.meetsStroke(*stroke, QPointF(stroke->offsetXOfPage, stroke->offsetYOfPage)))
        s.tempSelectedPathIds.insert(stroke->id);
    }
  }
  for (const auto& object : _getCanvasDrawObjects()) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    const bool isPicture = record.type == EDrawType::picture;
    // Anything that is not a picture follows the text switch. Locked objects are never taken by a
    // lasso.
    if (record.isLocked || !_isOnSelectableLayer(record.layerId) || (isPicture ? !picture : !text)) continue;
    // The second test uses the lasso's bounding box, not its outline. For a lasso through (0, 0),
    // (100, 0) and (0, 100), an object reaching from 80 to 90 both ways lies outside the triangle
    // but inside the box, and is selected.
    if (lasso.contains({record.offsetX, record.offsetY}) ||
        overlapsStrictly(DrawObjectController::canvasObjectBounds(record), box))
      s.tempSelectedObjectIds.insert(record.id);
  }
  if (tape) {
    for (const Tape& candidate : _getCanvasTapes()) {
      if (_isOnSelectableLayer(candidate.layerId) &&
          lasso.meetsTape(LassoHitTest::tapeCorners(candidate.start, candidate.end, candidate.width)))
        s.tempSelectedTapeIds.insert(candidate.id);
    }
  }
  if (handwriting) {
    for (const BeautifiedHandwritingGlyph& glyph : _getCanvasGlyphs()) {
      if (!_isOnSelectableLayer(glyph.layerId)) continue;
      // Glyphs get the same two tests as objects: centre inside the outline, or box against box.
      if (lasso.contains({glyph.offsetX, glyph.offsetY}) || overlapsStrictly(glyphBounds(glyph), box))
        s.tempSelectedGlyphIds.insert(glyph.id);
    }
  }
  // So far only ids have changed. This makes the copies from them, or first stores an unsaved edit
  // that the new ids would replace.
  _refreshTempSelection();
  _repaint();
}

QCoro::Task<void> InfiniteCanvasView::_handleLassoTapUpAsync(QPointF global) {
  QPointer<InfiniteCanvasView> self(this);
  // The press left a point behind. It is dropped, as a tap must not go on as a lasso.
  _interaction.lassoPoints.clear();
  if (_trySelectElementAtTap(global)) co_return;
  // A tap on nothing ends the selection, and this is waited for before the paste offer, so the
  // view has to be checked again afterwards.
  co_await _finishSelectionWithPreviewAsync();
  // The clipboard answers in its own time; the tap is over before.
  if (self)
    tk::detach(_showPasteToolbarIfNeededAsync(global, InfiniteCanvasToolType::lasso),
               QStringLiteral("offering to paste on a canvas"));
}

// A tapped element becomes the whole selection, replacing what the mind map
// or the paste bar showed.
void InfiniteCanvasView::_clearSelectionForTappedElement() {
  if (_params.pointerDispatcher) {
    _params.pointerDispatcher->clearMindMapSelection();
    _params.pointerDispatcher->hideMindMapToolbar();
  }
  _hidePasteToolbar();
  auto& s = _interaction;
  // Only the ids are cleared. The copies stay, so that _refreshTempSelection can still notice and
  // store an unsaved edit.
  s.tempSelectedPathIds.clear();
  s.tempSelectedObjectIds.clear();
  s.tempSelectedTapeIds.clear();
  s.tempSelectedGlyphIds.clear();
}

void InfiniteCanvasView::_selectCanvasObject(const TextOrPictureInfo& record) {
  _clearSelectionForTappedElement();
  _interaction.tempSelectedObjectIds.insert(record.id);
  // Frame and angle are taken from the element itself before the refresh, which is then told to
  // preserve both.
  _setSingleElementSelectionVisualState({record.offsetX, record.offsetY}, QSizeF(record.width, record.height),
                                        record.radian);
  _refreshTempSelection(true, true);
  _repaint();
}

bool InfiniteCanvasView::_trySelectElementAtTap(QPointF global) {
  const auto point = _globalToCanvas(global);
  if (!point) return false;
  auto& s = _interaction;
  std::optional<QString> tapeId;
  std::shared_ptr<TextOrPictureEx> object;
  std::optional<BeautifiedHandwritingGlyph> glyph;
  // Tape, then text or picture, then glyph: the first kind hit wins, and the later ones are not
  // asked. Strokes are not selected by a tap.
  if (const auto tape = _tapeAt(*point)) {
    tapeId = tape->id;
  } else if ((object = _getSingleCanvasObjectAtPoint(*point))) {
  } else if (!(glyph = _getSingleCanvasGlyphAtPoint(*point))) {
    return false;
  }
  if (object) {
    _selectCanvasObject(object->textOrPictureInfo);
    return true;
  }
  _clearSelectionForTappedElement();
  if (tapeId) {
    s.tempSelectedTapeIds.insert(*tapeId);
    // The frame runs along the tape.
    for (const Tape& tape : _getCanvasTapes()) {
      if (tape.id != *tapeId) continue;
      const double length = std::max(QLineF(tape.start, tape.end).length(), 1.0);
      // For a tape from (0, 0) to (30, 40) the frame is centred on (15, 20), is 50 long and is
      // turned by atan2(40, 30), about 0.93 radians. The lower limit of 1 keeps a tape without
      // length or width from giving an empty frame.
      _setSingleElementSelectionVisualState((tape.start + tape.end) / 2, QSizeF(length, std::max(tape.width, 1.0)),
                                            std::atan2(tape.end.y() - tape.start.y(), tape.end.x() - tape.start.x()));
    }
  } else {
    s.tempSelectedGlyphIds.insert(glyph->id);
    _setSingleElementSelectionVisualState({glyph->offsetX, glyph->offsetY}, QSizeF(glyph->width, glyph->height),
                                          glyph->radian);
  }
  _refreshTempSelection(true, true);
  _repaint();
  return true;
}

bool InfiniteCanvasView::_isTapOnCurrentSelection(QPointF global) const {
  if (!_interaction.hasSelectedElements()) return false;
  const auto point = _globalToCanvas(global);
  // The handles are asked as well as the frame, so a tap on a handle counts as one on the
  // selection.
  return point && (_getSelectionHandleAtCanvasPoint(*point) || _isPointInSelectionBound(*point));
}

std::shared_ptr<TextOrPictureEx> InfiniteCanvasView::_getSingleCanvasObjectAtPoint(QPointF point,
                                                                                  bool includeLockedPicture) const {
  TextOrPictureExList objects = _getCanvasDrawObjects();
  // The most recently updated object comes first, so it wins where several overlap. The stable
  // sort keeps the stored order among equal times.
  std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
    return a->textOrPictureInfo.lastUpdateTime > b->textOrPictureInfo.lastUpdateTime;
  });
  for (const auto& object : objects) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    // A locked object is passed over and the search goes on to those beneath it, unless the caller
    // asks for locked ones.
    if ((record.isLocked && !includeLockedPicture) || !_isPointInCanvasObjectObb(point, record)) continue;
    // A locked layer ends the search instead: the user is told, and nothing beneath is selected in
    // its place.
    if (_layerController && _layerController->isLayerLocked(record.layerId)) {
      _layerController->notifyIfLockedCurrentLayer(_params.filePathName, record.layerId);
      return nullptr;
    }
    return object;
  }
  return nullptr;
}

std::optional<BeautifiedHandwritingGlyph> InfiniteCanvasView::_getSingleCanvasGlyphAtPoint(QPointF point) const {
  std::vector<BeautifiedHandwritingGlyph> glyphs = _getCanvasGlyphs();
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const auto& a, const auto& b) { return a.lastUpdateTime > b.lastUpdateTime; });
  for (const BeautifiedHandwritingGlyph& glyph : glyphs) {
    if (!_isPointInCanvasGlyphObb(point, glyph)) continue;
    // As with objects, the newest glyph under the point decides, and a locked layer gives no glyph
    // rather than an older one.
    if (_layerController && _layerController->isLayerLocked(glyph.layerId)) {
      _layerController->notifyIfLockedCurrentLayer(_params.filePathName, glyph.layerId);
      return std::nullopt;
    }
    return glyph;
  }
  return std::nullopt;
}

bool InfiniteCanvasView::_isPointInCanvasObjectObb(QPointF point, const TextOrPictureInfo& record) {
  const QPointF centre(record.offsetX, record.offsetY);
  // The point is turned back by the object's angle and tested against the upright box. For an
  // object of 100 by 20 centred on (0, 0) and turned by a quarter, the point (0, 40) becomes (40,
  // 0), which lies within 50 across and 10 down, so it is a hit.
  return boxContains(boxAround(centre, record.width, record.height), _rotateOffset(point, centre, -record.radian));
}

bool InfiniteCanvasView::_isPointInCanvasGlyphObb(QPointF point, const BeautifiedHandwritingGlyph& glyph) {
  const QPointF centre(glyph.offsetX, glyph.offsetY);
  return boxContains(glyphBounds(glyph), _rotateOffset(point, centre, -glyph.radian));
}

QPointF InfiniteCanvasView::_rotateOffset(QPointF point, QPointF centre, double angle) {
  const QPointF d = point - centre;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // With the y axis pointing down a positive angle turns clockwise on screen: (1, 0) from the
  // centre goes to (0, 1) after a quarter turn.
  return centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

void InfiniteCanvasView::_setSingleElementSelectionVisualState(QPointF centre, QSizeF size, double radian) {
  // The frame is kept upright and its angle separately; _getSelectionSceneCorners puts the two
  // together.
  _interaction._selectionBounds = _selectionBoundsForContent(boxAround(centre, size.width(), size.height()));
  _interaction._selectionRotation = radian;
}

void InfiniteCanvasView::_refreshTempSelection(bool preserveRotation, bool preserveBounds) {
  auto& s = _interaction;
  const auto pathId = [](const auto& stroke) { return stroke->id; };
  const auto objectId = [](const auto& object) { return object->textOrPictureInfo.id; };
  const auto plainId = [](const auto& item) { return item.id; };
  // If ids and copies agree, the edited copies are kept and only frame and toolbar are refreshed.
  // Copying from the store here would throw the edit away.
  if (_selectionDirty) {
    const bool agree = idsMatch(s.tempSelectedPathIds, s._tempSelectedPaths, pathId) &&
                       idsMatch(s.tempSelectedObjectIds, s.tempSelectedObjects, objectId) &&
                       idsMatch(s.tempSelectedTapeIds, s.tempSelectedTapes, plainId) &&
                       idsMatch(s.tempSelectedGlyphIds, s.tempSelectedGlyphs, plainId);
    if (!agree) {
      // The unsaved edit is stored before the selection changes.
      tk::detach([](QPointer<InfiniteCanvasView> self, bool rotation, bool bounds) -> QCoro::Task<void> {
        // The view and both flags come in as parameters because the lambda object is gone once the
        // call has suspended, while parameters live on in the coroutine.
        const bool saved = co_await self->_saveDirtySelection();
        if (!self) co_return;
        if (saved) {
          // Enters the method again and reads the ids as they are by then, so a selection changed
          // during the wait is respected.
          self->_refreshTempSelection(rotation, bounds);
          co_return;
        }
        // The unsaved copies win over the new ids.
        auto& state = self->_interaction;
        state.tempSelectedPathIds = idsOf(state._tempSelectedPaths, [](const auto& p) { return p->id; });
        state.tempSelectedObjectIds =
            idsOf(state.tempSelectedObjects, [](const auto& o) { return o->textOrPictureInfo.id; });
        state.tempSelectedTapeIds = idsOf(state.tempSelectedTapes, [](const auto& t) { return t.id; });
        state.tempSelectedGlyphIds = idsOf(state.tempSelectedGlyphs, [](const auto& g) { return g.id; });
        self->_updateSelectionVisualState();
        self->_refreshSelectionToolbarIfNeeded();
        self->_repaint();
      }(QPointer<InfiniteCanvasView>(this), preserveRotation, preserveBounds), QStringLiteral("storing a canvas selection"));
      return;
    }
  } else {
    // The old copies are moved out first, since their ids and places are needed to find what
    // leaves the selection.
    const DrawPathList beforeCopies = std::exchange(s._tempSelectedPaths, {});
    const QSet<QString> before = idsOf(beforeCopies, pathId);
    // The strokes that join or leave the selection are found on the same
    // pass that copies the selected ones.
    std::vector<QRectF> changed = _sceneBoundsOf(beforeCopies);
    std::size_t selectedHashes = 0;
    qsizetype selectedMet = 0;
    if (_drawController && (!before.isEmpty() || !s.tempSelectedPathIds.isEmpty())) {
      for (const auto& stroke : _drawController->getDocumentDrawPath(_params.filePathName)) {
        const bool selected = s.tempSelectedPathIds.contains(stroke->id);
        if (!selected && !before.contains(stroke->id)) continue;
        // Tiles are marked in scene coordinates, which lie a fixed offset away from canvas
        // coordinates on both axes.
        changed.push_back(strokeBounds(*stroke).translated(kScene));
        if (selected) {
          // Added before the visibility test, so a selected stroke that is hidden counts in the
          // key though it gets no copy. With A and B selected and B hidden, the copies hold A but
          // the key is the sum for both.
          selectedHashes += qHash(stroke->id);
          ++selectedMet;
        }
        if (selected && stroke->visable && _isOnVisibleLayer(stroke->layerId))
          s._tempSelectedPaths.push_back(LassoDrawObject::copyOf(*stroke));
      }
    }
    s.tempSelectedObjects.clear();
    if (!s.tempSelectedObjectIds.isEmpty()) {
      for (const auto& object : _getCanvasDrawObjects())
        if (s.tempSelectedObjectIds.contains(object->textOrPictureInfo.id))
          s.tempSelectedObjects.push_back(LassoDrawObject::copyOf(*object));
    }
    s.tempSelectedTapes.clear();
    if (!s.tempSelectedTapeIds.isEmpty()) {
      for (const Tape& tape : _getCanvasTapes())
        if (s.tempSelectedTapeIds.contains(tape.id)) s.tempSelectedTapes.push_back(tape);
    }
    s.tempSelectedGlyphs.clear();
    if (!s.tempSelectedGlyphIds.isEmpty()) {
      for (const BeautifiedHandwritingGlyph& glyph : _getCanvasGlyphs())
        if (s.tempSelectedGlyphIds.contains(glyph.id)) s.tempSelectedGlyphs.push_back(glyph);
    }
    // Walking a large selection's set again cost more than copying it.
    const bool metEveryId = selectedMet == s.tempSelectedPathIds.size();
    if (!beforeCopies.empty() || !s.tempSelectedPathIds.isEmpty())
      _markSelectionTilesChanged(changed, metEveryId ? selectedHashes : sumOfHashes(s.tempSelectedPathIds));
  }
  _updateSelectionVisualState(preserveRotation, preserveBounds);
  _refreshSelectionToolbarIfNeeded();
}

void InfiniteCanvasView::_updateSelectionVisualState(bool preserveRotation, bool preserveBounds) {
  // Preserving needs a frame to preserve: without one it is calculated even when the caller asks
  // to keep it.
  if (!preserveBounds || !_interaction._selectionBounds) _interaction._selectionBounds = _calculateSelectionBounds();
  // The angle is also left alone during a transform, so a refresh in the middle of a drag cannot
  // reset it.
  if (!preserveRotation && !_selectionTransformMode) _interaction._selectionRotation = _calculateSelectionRotation();
}

double InfiniteCanvasView::_calculateSelectionRotation() const {
  const auto& s = _interaction;
  const std::size_t strokes = s._tempSelectedPaths.size();
  const std::size_t objects = s.tempSelectedObjects.size();
  const std::size_t tapes = s.tempSelectedTapes.size();
  const std::size_t glyphs = s.tempSelectedGlyphs.size();
  // Only a selection of exactly one object, glyph or tape has an angle of its own. Several
  // elements, or strokes, get an upright frame.
  if (objects == 1 && strokes + tapes + glyphs == 0) return s.tempSelectedObjects.front()->textOrPictureInfo.radian;
  if (glyphs == 1 && strokes + tapes + objects == 0) return s.tempSelectedGlyphs.front().radian;
  if (tapes == 1 && strokes + objects + glyphs == 0) {
    const Tape& tape = s.tempSelectedTapes.front();
    return std::atan2(tape.end.y() - tape.start.y(), tape.end.x() - tape.start.x());
  }
  return 0;
}

std::optional<QRectF> InfiniteCanvasView::_calculateSelectionBounds() {
  const auto& s = _interaction;
  const std::size_t strokes = s._tempSelectedPaths.size();
  const std::size_t objects = s.tempSelectedObjects.size();
  const std::size_t tapes = s.tempSelectedTapes.size();
  const std::size_t glyphs = s.tempSelectedGlyphs.size();
  if (objects == 1 && strokes + tapes + glyphs == 0) {
    const TextOrPictureInfo& record = s.tempSelectedObjects.front()->textOrPictureInfo;
    // A single element gets its unrotated box, because its angle is held in the selection's
    // rotation. Using its rotated bounds would count the angle twice.
    return _selectionBoundsForContent(boxAround({record.offsetX, record.offsetY}, record.width, record.height));
  }
  if (glyphs == 1 && strokes + tapes + objects == 0)
    return _selectionBoundsForContent(glyphBounds(s.tempSelectedGlyphs.front()));
  if (tapes == 1 && strokes + objects + glyphs == 0) {
    const Tape& tape = s.tempSelectedTapes.front();
    return _selectionBoundsForContent(boxAround((tape.start + tape.end) / 2,
                                                std::max(QLineF(tape.start, tape.end).length(), 1.0),
                                                std::max(tape.width, 1.0)));
  }
  // Starts empty rather than as a rectangle at the origin, which would pull the frame towards (0,
  // 0).
  std::optional<QRectF> united;
  const auto add = [&](const QRectF& rect) { united = united ? united->united(rect) : rect; };
  double widest = 0;
  for (const auto& stroke : s._tempSelectedPaths) {
    // A stroke without points has no place and must not affect the frame or the widest line.
    if (stroke->pointList()->empty()) continue;
    add(sampleBoundsCache().boundsFor(stroke));
    widest = std::max(widest, stroke->baseStrokeWidth);
  }
  for (const auto& object : s.tempSelectedObjects)
    add(DrawObjectController::canvasObjectBounds(object->textOrPictureInfo));
  for (const Tape& tape : s.tempSelectedTapes) {
    const double half = tape.width / 2;
    // Half the width is added on all sides, so a tape from (0, 0) to (100, 0) with width 20 covers
    // -10 to 110 across and -10 to 10 down. Normalizing first handles tapes drawn leftwards or
    // upwards.
    add(QRectF(tape.start, tape.end).normalized().adjusted(-half, -half, half, half));
  }
  for (const BeautifiedHandwritingGlyph& glyph : s.tempSelectedGlyphs) add(glyphBounds(glyph));
  if (!united) return std::nullopt;
  // Room for the line width around the stroke points: with a widest stroke of 2 the frame grows by
  // 8 * 25.4 / 72 / 2, about 1.41 on each side. Without strokes widest is 0 and it still grows by
  // about 1.06.
  const double grow = (widest + 6) * 25.4 / 72 / 2;
  return _selectionBoundsForContent(united->adjusted(-grow, -grow, grow, grow));
}

QRectF InfiniteCanvasView::_selectionBoundsForContent(const QRectF& rect) const {
  const double m = DrawObjectTransformHelpers::minimumSelectionExtent(_effectiveCanvasDisplayScale());
  // Each side is raised to the minimum on its own and the centre stays put: with a minimum of 10,
  // a box of 2 by 40 becomes 10 by 40.
  return boxAround(rect.center(), std::max(rect.width(), m), std::max(rect.height(), m));
}

std::vector<QPointF> InfiniteCanvasView::_getSelectionSceneCorners() const {
  const auto& bounds = _interaction._selectionBounds;
  // No frame gives an empty list, so callers cannot count on four corners.
  if (!bounds) return {};
  const QRectF scene = bounds->translated(kScene);
  const double angle = _interaction._selectionRotation;
  std::vector<QPointF> corners;
  // The corners run round the frame from the top left, each turned about the frame's centre, so
  // joining them in order draws its outline.
  for (QPointF corner : {scene.topLeft(), scene.topRight(), scene.bottomRight(), scene.bottomLeft()})
    corners.push_back(DrawObjectTransformHelpers::rotatePoint(corner, scene.center(), angle));
  return corners;
}

void InfiniteCanvasView::_clearSelection() {
  // With an unsaved edit, or while one is being stored, the selection is finished in the
  // background, so it may still be there when this returns.
  if (_selectionDirty || _selectionSaveFuture) {
    tk::detach(_finishSelectionWithPreviewAsync(), QStringLiteral("storing a canvas selection"));
    return;
  }
  _resetSelection();
}

void InfiniteCanvasView::_resetSelection() {
  _selectionPreviewMatrix = QTransform();
  _selectionInk.clear();
  _isFinishingSelection = false;
  _hideStylePanel();
  auto& s = _interaction;
  // Ids and copies are kept aside before the clearing, as the tiles they covered are marked only
  // at the end.
  const QSet<QString> ids = s.tempSelectedPathIds;
  const DrawPathList copies = s._tempSelectedPaths;
  s.tempSelectedPathIds.clear();
  s.tempSelectedObjectIds.clear();
  s.tempSelectedTapeIds.clear();
  s.tempSelectedGlyphIds.clear();
  _setSelectionCopies({});
  _resetSelectionTransformState();
  s._selectionBounds.reset();
  s._selectionRotation = 0;
  _styleEdit = {};
  _selectionDirty = false;
  _hideSelectionToolbar();
  if (!ids.isEmpty() || !copies.empty()) {
    std::vector<QRectF> rects = _sceneBoundsOf(copies);
    if (_drawController && !ids.isEmpty()) {
      // The stored strokes are marked besides the copies, since a copy that was moved covers
      // another place than its original.
      for (const auto& stroke : _drawController->getDocumentDrawPath(_params.filePathName))
        if (ids.contains(stroke->id)) rects.push_back(strokeBounds(*stroke).translated(kScene));
    }
    // 0 is the key of an empty selection, the same value a sum over no ids gives.
    _markSelectionTilesChanged(rects, 0);
  }
  _repaint();
}

std::vector<QRectF> InfiniteCanvasView::_sceneBoundsOf(const DrawPathList& strokes) {
  std::vector<QRectF> rects;
  rects.reserve(strokes.size());
  for (const auto& stroke : strokes) rects.push_back(strokeBounds(*stroke).translated(kScene));
  return rects;
}

void InfiniteCanvasView::_markSelectionTilesChanged(const std::vector<QRectF>& rects, std::size_t selectionTileKey) {
  _selectionTileKey = selectionTileKey;
  // The rectangles have to be in scene coordinates already, as _sceneBoundsOf and the loops over
  // stored strokes make them.
  _tileCache->advanceRevision(_params.filePathName, _tileRevision(), rects);
}
