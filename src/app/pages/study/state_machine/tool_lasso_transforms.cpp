/*
 * Turns a drag of the lasso frame into new geometry for the selected strokes, texts, pictures,
 * glyphs and tapes. During the drag _handleResizingOrRotating changes data.frame alone; the _apply
 * methods compare it with data.startFrame, move the objects in document coordinates and map them
 * back to a page through placeOnPage. They then retake the start snapshot and set selectionDirty,
 * which tells _saveDirtySelection to store a copy of the selection asynchronously. Undo or redo
 * clears that flag and drops the selection. After a wait the code looks data up in _toolDataMap
 * again, since the viewport may be gone.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "utils/stroke_bounds.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace {

// The page under a document point and the point in that page's default
// coordinates; none off every page.
std::optional<std::pair<int, QPointF>> placeOnPage(const PdfViewerController& controller, QPointF document) {
  const auto current = controller.documentToCurrent2(document);
  if (!current) return std::nullopt;
  const auto point = controller.currentToDefault(current->first, current->second);
  if (!point) return std::nullopt;
  return std::pair{current->second, *point};
}

// The stored offset is relative to the stroke's page, so it is lifted to document space, where a
// shift, scale or turn can carry it onto another page.
QPointF strokeOriginIn(const PdfViewerController& controller, const DrawPath& stroke) {
  return controller.defaultToDocument(QPointF(stroke.offsetXOfPage, stroke.offsetYOfPage), int(stroke.pageNumber));
}

// The stored offset of a text or picture is its centre, so moving this one point is enough; size
// and angle are changed separately.
QPointF centreOf(const PdfViewerController& controller, const TextOrPictureInfo& record) {
  return controller.defaultToDocument(QPointF(record.offsetX, record.offsetY), int(record.pageNumber));
}

// The stroke with its origin at a document point; none when the point is
// on no page, and the stroke keeps its place.
std::optional<DrawPath> placedStroke(const PdfViewerController& controller, const DrawPath& stroke, QPointF origin,
                                     DrawPath::Changes changes) {
  const auto placed = placeOnPage(controller, origin);
  if (!placed) return std::nullopt;
  changes.pageNumber = placed->first;
  changes.positionType = EPositionType::pdfPage;
  changes.offsetXOfPage = placed->second.x();
  changes.offsetYOfPage = placed->second.y();
  return stroke.copyWith(changes);
}

// All or nothing: an object whose new centre is on no page keeps its whole geometry.
void placeObject(const PdfViewerController& controller, TextOrPictureEx& object, QPointF centre,
                 TextOrPictureInfo::Changes changes) {
  // The page is looked up before anything is written, so a miss leaves record and version both
  // untouched.
  const auto placed = placeOnPage(controller, centre);
  if (!placed) return;
  changes.pageNumber = placed->first;
  changes.positionType = EPositionType::pdfPage;
  changes.offsetX = placed->second.x();
  changes.offsetY = placed->second.y();
  object.textOrPictureInfo = object.textOrPictureInfo.copyWith(changes);
  ++object.version;
}

// The tape between two document points, its ends kept relative to their
// midpoint; unchanged when the midpoint is on no page.
void placeTape(const PdfViewerController& controller, Tape& tape, QPointF start, QPointF end, double width) {
  const QPointF middle = (start + end) / 2;
  // The midpoint alone decides the page. A tape from (100,50) to (300,50) is placed by (200,50),
  // with its ends at -100 and +100 from there, even if one end hangs over the page edge.
  const auto placed = placeOnPage(controller, middle);
  if (!placed) return;
  tape.pageNumber = placed->first;
  // Document distances are added straight to a page point, which relies on both spaces having the
  // same unit and axes.
  tape.start = placed->second + (start - middle);
  tape.end = placed->second + (end - middle);
  // Repeated shrinking cannot bring the width to zero: 0.5 scaled by 0.1 would be 0.05 and is
  // stored as 0.1.
  tape.width = std::max(width, 0.1);
  tape.lastUpdateTime = QDateTime::currentDateTime();
}

// A glyph whose new centre is on no page keeps its place and takes the rest.
void placeGlyph(const PdfViewerController& controller, BeautifiedHandwritingGlyph& glyph, QPointF centre,
                BeautifiedHandwritingGlyph::Changes changes) {
  // The time is stamped before the page test, so it changes even for a glyph that keeps its place.
  changes.lastUpdateTime = QDateTime::currentDateTime();
  if (const auto placed = placeOnPage(controller, centre)) {
    changes.pageNumber = placed->first;
    changes.positionType = EPositionType::pdfPage;
    changes.offsetX = placed->second.x();
    changes.offsetY = placed->second.y();
  }
  glyph = glyph.copyWith(changes);
}

QPointF glyphCentreOf(const PdfViewerController& controller, const BeautifiedHandwritingGlyph& glyph) {
  return controller.defaultToDocument(QPointF(glyph.offsetX, glyph.offsetY), int(glyph.pageNumber));
}

// Both ends are read against the tape's single pageNumber, the counterpart of how placeTape stores
// them.
std::pair<QPointF, QPointF> tapeEnds(const PdfViewerController& controller, const Tape& tape) {
  return {controller.defaultToDocument(tape.start, int(tape.pageNumber)),
          controller.defaultToDocument(tape.end, int(tape.pageNumber))};
}

StyledCharacterList scaledFonts(const StyledCharacterList& characters, double factor) {
  StyledCharacterList scaled;
  for (const StyledCharacter& character : characters) {
    StyledCharacter copy = character.copyWith();
    // A character without a font size stays without one; a size of 12 at factor 1.5 becomes 18.
    if (copy.style.fontSize) copy.style.fontSize = *copy.style.fontSize * factor;
    scaled.push_back(std::move(copy));
  }
  return scaled;
}

}  // namespace

// Updates the frame for the current pointer and leaves the selected objects as they are. Size and
// angle are worked out from startFrame and dragStartPoint on each call, not from the previous
// move, so rounding does not build up during a long drag.
void ToolLasso::_handleResizingOrRotating(QPointF global, const PdfViewerController& controller, LassoToolData& data) {
  const auto pointer = controller.globalToDocument(global);
  if (!data.frame.center || !data.dragStartPoint || !data.activeHandle || !pointer) return;
  const QPointF centre = *data.frame.center;
  if (*data.activeHandle == ResizeHandle::rotate) {
    const QPointF now = *pointer - centre;
    const QPointF start = *data.dragStartPoint - centre;
    // The turn is the difference of two directions seen from the centre. Crossing the negative x
    // axis makes atan2 jump: from 170 to -170 degrees gives -340 rather than 20, which is the same
    // orientation.
    data.frame.angle = data.startFrame.angle + std::atan2(now.y(), now.x()) - std::atan2(start.y(), start.x());
    return;
  }
  if (data.selection.isEmpty() || !data.startFrame.center) return;
  const QPointF anchor = data.startFrame.oppositeAnchor(*data.activeHandle);
  const double raw = DrawObjectTransformHelpers::anchoredResizeScale(anchor, *data.dragStartPoint, *pointer);
  const double extent = DrawObjectTransformHelpers::minimumResizeSelectionExtent(controller.currentZoom());
  // The side that would first fall below the minimum sets the limit. With an extent of 20 and a
  // frame of 200 by 50 the candidates are 0.1 and 0.4, so 0.4 wins and the height stops at 20.
  const double smallest =
      std::max(extent / std::max(data.startFrame.width, 0.001), extent / std::max(data.startFrame.height, 0.001));
  // The upper limit is normally 20 but rises with smallest, because std::clamp requires its lower
  // bound not to exceed the upper one. A tiny frame with smallest at 40 gets exactly 40.
  const double factor = std::clamp(raw, smallest, std::max(20.0, smallest));
  data.frame.width = data.startFrame.width * factor;
  data.frame.height = data.startFrame.height * factor;
  // Scaling the centre about the anchor keeps the opposite side in place: with the anchor at
  // (0,0), a centre of (100,50) and factor 1.5 it moves to (150,75).
  data.frame.center = anchor + (*data.startFrame.center - anchor) * factor;
}

// The repaint runs even when the selection may not be edited; only apply is skipped then.
void ToolLasso::_applyAndRefresh(PdfViewerController& controller, LassoToolData& data,
                                 const std::function<void(LassoToolData&)>& apply) {
  if (_ensureSelectedObjectsEditable(data)) apply(data);
  _repaint(controller);
}

// Moves the selection by the distance between the start frame's centre and the present one. Sizes,
// angles and stroke points stay as they are.
void ToolLasso::_applyTranslateResult(const PdfViewerController& controller, LassoToolData& data) {
  if (!data.frame.center || !data.startFrame.center) return;
  const QPointF delta = *data.frame.center - *data.startFrame.center;
  // A shift of at most one document unit counts as no move, and the frame snaps back so that it
  // still surrounds the objects. (0.6,0.6) has length 0.85 and is undone; (1,1) has 1.41 and is
  // applied.
  if (std::hypot(delta.x(), delta.y()) <= 1) {
    data.frame = data.startFrame;
    return;
  }
  const QDateTime now = QDateTime::currentDateTime();
  bool pageChanged = false;
  for (auto& stroke : data.selection.drawPaths) {
    // The points stay: the stroke's finished geometry follows it to its new key.
    if (const auto moved = placedStroke(controller, *stroke, strokeOriginIn(controller, *stroke) + delta,
                                        {.lastUpdateTime = now})) {
      // The page numbers must be compared before the stroke is overwritten below.
      pageChanged |= moved->pageNumber != stroke->pageNumber;
      *stroke = *moved;
    }
  }
  if (pageChanged) {
    // Previews are kept per page, so once a stroke has changed page they no longer match the
    // strokes they were recorded from.
    data.clearStrokePreviews();
  } else {
    for (auto& [page, preview] : data.strokePreviews) {
      // The shift is added to the one from earlier drags; a later resize or turn folds the sum
      // into the picture and resets it.
      preview.offset += delta;
      preview.retained = true;
    }
  }
  for (auto& object : data.selection.textOrPictures)
    placeObject(controller, *object, centreOf(controller, object->textOrPictureInfo) + delta, {});
  for (auto& glyph : data.selection.glyphs) placeGlyph(controller, glyph, glyphCentreOf(controller, glyph) + delta, {});
  for (Tape& tape : data.selection.tapes) {
    const auto [start, end] = tapeEnds(controller, tape);
    placeTape(controller, tape, start + delta, end + delta, tape.width);
  }
  data.takeStartSnapshot();
  // Nothing is stored yet; the flag is what makes _saveDirtySelection write the selection.
  data.selectionDirty = true;
}

// Scales the selection about the point opposite the dragged handle. Factor and anchor are both
// read from startFrame at the top, before takeStartSnapshot is called at the end.
void ToolLasso::_applyResizeResult(const PdfViewerController& controller, LassoToolData& data, ResizeHandle handle) {
  if (data.startFrame.width <= 0) return;
  // The width ratio serves for both directions, since the drag multiplies width and height by the
  // same factor.
  const double factor = data.frame.width / data.startFrame.width;
  if (std::abs(factor - 1) <= 0.000001) return;
  const QPointF anchor = data.startFrame.oppositeAnchor(handle);
  const auto scaled = [&](QPointF p) { return anchor + (p - anchor) * factor; };
  const QDateTime now = QDateTime::currentDateTime();
  for (auto& stroke : data.selection.drawPaths) {
    std::vector<StrokePoint> points = stroke->pointList()->points();
    // Points are relative to the stroke's origin, so they are multiplied without the anchor while
    // the origin goes through scaled. With the anchor at (0,0) and factor 2, origin (10,10) and
    // point (4,2) become (20,20) and (8,4), which puts the point at (28,24), twice (14,12).
    for (StrokePoint& point : points) {
      point.x *= factor;
      point.y *= factor;
    }
    if (const auto resized = placedStroke(controller, *stroke, scaled(strokeOriginIn(controller, *stroke)),
                                          {.baseStrokeWidth = stroke->baseStrokeWidth * factor,
                                           .points = StrokePointList::make(std::move(points)),
                                           .lastUpdateTime = now}))
      *stroke = *resized;
  }
  for (auto& object : data.selection.textOrPictures) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    TextOrPictureInfo::Changes changes{.width = record.width * factor, .height = record.height * factor};
    // Text carries its font sizes inside the character list, so a larger box alone would leave the
    // letters at their old size.
    if (record.type == EDrawType::text)
      changes.data = TextOrPictureInfo::serializeStyledCharacterList(scaledFonts(record.combineChars, factor));
    placeObject(controller, *object, scaled(centreOf(controller, record)), changes);
  }
  for (auto& glyph : data.selection.glyphs)
    placeGlyph(controller, glyph, scaled(glyphCentreOf(controller, glyph)),
               {.fontSize = glyph.fontSize * factor, .width = glyph.width * factor, .height = glyph.height * factor});
  for (Tape& tape : data.selection.tapes) {
    const auto [start, end] = tapeEnds(controller, tape);
    placeTape(controller, tape, scaled(start), scaled(end), tape.width * factor);
  }
  data.takeStartSnapshot();
  data.selectionDirty = true;
  _retainTransformedStrokePreviews(data, anchor, 0, factor);
}

// Turns the selection about the frame's centre by the angle gained since the start frame. Strokes
// and tapes have their coordinates turned; objects and glyphs have their centre moved and the turn
// added to their own radian.
void ToolLasso::_applyRotatResult(const PdfViewerController& controller, LassoToolData& data) {
  if (data.selection.isEmpty() || !data.frame.center || !data.startFrame.center) return;
  const double turn = data.frame.angle - data.startFrame.angle;
  // M_PI / 360 is half a degree; a turn up to that size leaves the objects unchanged.
  if (std::abs(turn) <= M_PI / 360) return;
  const QPointF pivot = *data.frame.center;
  const auto turned = [&](QPointF p) { return DrawObjectTransformHelpers::rotatePoint(p, pivot, turn); };
  const QDateTime now = QDateTime::currentDateTime();
  for (auto& stroke : data.selection.drawPaths) {
    const QPointF origin = strokeOriginIn(controller, *stroke);
    const auto& original = stroke->pointList()->points();
    // Without a first point there is nothing to take as the new origin, so an empty stroke is
    // passed over.
    if (original.empty()) continue;
    // The turned first point becomes the origin, as the pen stores strokes.
    const QPointF first = turned(origin + QPointF(original.front().x, original.front().y));
    std::vector<StrokePoint> points;
    for (const StrokePoint& point : original) {
      // Subtracting first makes the leading point (0,0), also where the old list began elsewhere.
      // Pressure does not depend on direction and is carried over.
      const QPointF p = turned(origin + QPointF(point.x, point.y)) - first;
      points.push_back({p.x(), p.y(), point.pressure});
    }
    if (const auto rotated = placedStroke(controller, *stroke, first,
                                          {.points = StrokePointList::make(std::move(points)), .lastUpdateTime = now}))
      *stroke = *rotated;
  }
  for (auto& object : data.selection.textOrPictures) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    placeObject(controller, *object, turned(centreOf(controller, record)), {.radian = record.radian + turn});
  }
  for (auto& glyph : data.selection.glyphs)
    placeGlyph(controller, glyph, turned(glyphCentreOf(controller, glyph)), {.radian = glyph.radian + turn});
  // A tape's direction follows from its ends, so turning both is enough and the width stays.
  for (Tape& tape : data.selection.tapes) {
    const auto [start, end] = tapeEnds(controller, tape);
    placeTape(controller, tape, turned(start), turned(end), tape.width);
  }
  data.takeStartSnapshot();
  data.selectionDirty = true;
  _retainTransformedStrokePreviews(data, pivot, turn, 1);
}

// Redraws the recorded previews through the same transform as the strokes instead of recording the
// strokes anew. It must run after the strokes are placed, because it groups them by their new
// page.
void ToolLasso::_retainTransformedStrokePreviews(LassoToolData& data, QPointF pivot, double angle, double scale) {
  std::map<qint64, QSet<QString>> idsByPage;
  for (const auto& stroke : data.selection.drawPaths) idsByPage[stroke->pageNumber].insert(stroke->id);
  for (const auto& [page, preview] : data.strokePreviews) {
    // One preview whose strokes differ from those now selected on its page discards all of them. A
    // page that has lost its strokes yields an empty set here and so fails the comparison too.
    if (preview.strokeIds != idsByPage[page]) {
      data.clearStrokePreviews();
      return;
    }
  }
  for (auto& [page, preview] : data.strokePreviews) {
    QPicture baked;
    QPainter painter(&baked);
    // QPainter applies the last call first: the picture is shifted by its pending offset, moved so
    // that the pivot is the origin, scaled, turned and moved back. Another order would scale or
    // turn about the wrong point.
    painter.translate(pivot);
    painter.rotate(angle * 180 / M_PI);
    painter.scale(scale, scale);
    painter.translate(-pivot);
    painter.translate(preview.offset);
    painter.drawPicture(0, 0, preview.picture);
    // The recording has to be ended before baked is copied.
    painter.end();
    preview.picture = baked;
    preview.raster.invalidate();
    // The offset is now part of the picture; keeping it would shift the strokes twice.
    preview.offset = {};
    preview.retained = true;
  }
}

// A viewport without lasso data has nothing to save and reports success.
QCoro::Task<bool> ToolLasso::saveDirtySelectionAsync(int viewportIndex) {
  LassoToolData* data = _data(viewportIndex);
  if (!data) co_return true;
  co_return co_await _saveDirtySelection(data);
}

QCoro::Task<bool> ToolLasso::_saveDirtySelection(LassoToolData* data) {
  // A second caller waits for the save already running instead of starting another.
  if (data->pendingSave) co_return co_await *data->pendingSave;
  if (!data->selectionDirty || data->selection.isEmpty() || !_commandManager) co_return true;
  // The selection may change or be reset while the save is waiting, so the save works on its own
  // copy.
  const LassoDrawObject snapshot = data->selection.deepCopy();
  auto manager = _commandManager;
  // Manager, key and snapshot are parameters rather than captures: a coroutine keeps its
  // parameters in its own frame, while captures live only as long as the lambda object.
  auto save = [](std::shared_ptr<CommandManager> manager, LassoToolData* key,
                 LassoDrawObject snapshot) -> QCoro::Task<bool> {
    // The data pointer is the key of this save; _handleUndoRedoRevision passes the same pointer to
    // discard a failed one.
    co_return co_await manager->saveSelectionAsync(key, [manager, snapshot]() -> QCoro::Task<bool> {
      return manager->commandUpdateFromTempAsync(snapshot.drawPaths, snapshot.glyphs, snapshot.tapes,
                                                 snapshot.objectRecords());
    });
  };
  data->pendingSave.emplace(save(manager, data, snapshot));
  // Keeps the tool alive until the coroutine resumes.
  auto self = shared_from_this();
  const bool saved = co_await *data->pendingSave;
  // The viewport may have been dropped meanwhile; its data is gone then.
  for (const auto& [viewport, kept] : _toolDataMap) {
    if (kept.get() != data) continue;
    // A failed save leaves the flag set, so a later call tries again.
    if (saved) data->selectionDirty = false;
    data->pendingSave.reset();
  }
  co_return saved;
}

// Ends a selection, saving first when there are changes. The finishing flag is set before the
// wait, so a second call returns at once.
QCoro::Task<void> ToolLasso::_finishSelectionWithPreviewAsync(LassoToolData* data, PdfViewerController* controller) {
  if (data->finishing) co_return;
  auto self = shared_from_this();
  if (data->selectionDirty || data->pendingSave) {
    data->finishing = true;
    _hideToolbar();
    _repaint(*controller);
    const bool saved = co_await _saveDirtySelection(data);
    // After the wait the pointer is only compared, not followed, until the map shows that its data
    // still exists.
    const bool alive = std::any_of(_toolDataMap.begin(), _toolDataMap.end(),
                                   [data](const auto& entry) { return entry.second.get() == data; });
    // If finishing was cleared during the wait, the selection is no longer this call's to end.
    if (!alive || !data->finishing) co_return;
    data->finishing = false;
    if (saved) {
      _resetSelection(*data);
    } else {
      // The selection stays and remains marked as unsaved, so the user's change is not lost with a
      // failed save.
      data->selectionDirty = true;
    }
  } else {
    _resetSelection(*data);
  }
  if (controller->isReady()) _repaint(*controller);
}

void ToolLasso::_handleUndoRedoRevision() {
  _hideToolbar();
  bool changesDropped = false;
  for (auto& [viewport, data] : _toolDataMap) {
    if (!data->pendingSave && _commandManager) _commandManager->discardFailedSelectionSave(data.get());
    // This must be read before the flag is cleared below. A change with a save still running is
    // not counted as dropped, since that save carries its own copy.
    changesDropped |= data->selectionDirty && !data->pendingSave;
    data->selectionDirty = false;
    // A viewport in text editing keeps its state, though its dirty flag is already cleared.
    if (data->state == LassoState::textEditing || data->selection.isEmpty()) continue;
    _resetSelection(*data);
    if (!_documentController) continue;
    const auto documents = _documentController->displayedDocuments();
    // The viewport number is an index into the displayed documents and may lie past the end of
    // that list.
    if (viewport >= int(documents.size()) || !documents[viewport]) continue;
    auto controller = _documentController->getOrCreatePdfViewerController(documents[viewport]->filePathName, viewport);
    if (controller && controller->isReady()) _repaint(*controller);
  }
  // The history moved past the unsaved change: the user is told it is gone.
  if (changesDropped && _layerController) _layerController->showInteractionHint(QStringLiteral("选区未保存的改动已放弃"));
}
