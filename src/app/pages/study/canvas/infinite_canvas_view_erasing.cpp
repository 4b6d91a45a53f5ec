// The eraser on a canvas: a preview while it moves, stored on release as
// one undo step. The geometry is the page eraser's.
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/tape_controller.h"
#include "pages/command/command_delete_beautified_handwriting_glyph.h"
#include "pages/command/command_delete_draw_path.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_replace_draw_path.h"
#include "pages/command/command_replace_tape.h"
#include "base/registered_controller.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/state_machine/stroke_eraser_cut.h"
#include "pages/study/state_machine/tape_eraser_cut.h"
#include "utils/stroke_bounds.h"

#include <QLineF>
#include <QPointer>
#include <QSet>
#include <QTransform>
#include <QUuid>

#include <algorithm>

namespace {

// Positions closer than this to the last one processed are not erased again.
constexpr double kMinEraseStep = 0.5;
// Rounding room of the tape reach test, millimetres.
constexpr double kReachSlack = 1e-6;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool containsId(const std::vector<Tape>& tapes, const QString& id) {
  return std::any_of(tapes.begin(), tapes.end(), [&](const Tape& tape) { return tape.id == id; });
}

// A piece of a cut stroke: its points made relative to their own minimum,
// with the cut stroke's style and creation time.
std::shared_ptr<DrawPath> pieceOf(const DrawPath& stroke, const std::vector<StrokePoint>& run, const QDateTime& now) {
  // The run must hold at least one point, since the first one seeds the minimum and maximum. A
  // single point gives a piece of zero width and height.
  double minX = run.front().x;
  double minY = run.front().y;
  double maxX = minX;
  double maxY = minY;
  for (const StrokePoint& p : run) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  std::vector<StrokePoint> relative;
  relative.reserve(run.size());
  for (const StrokePoint& p : run) relative.push_back({p.x - minX, p.y - minY, p.pressure});
  // Run points are relative to the cut stroke, so the minimum is added to its offset: offset 100
  // with x from 5 to 8 gives a piece at 105, points from 0 to 3 and width 3. Fields not named here
  // carry over from the cut stroke.
  return std::make_shared<DrawPath>(stroke.copyWith({.id = newId(),
                                                     .points = StrokePointList::make(std::move(relative)),
                                                     .offsetXOfPage = stroke.offsetXOfPage + minX,
                                                     .offsetYOfPage = stroke.offsetYOfPage + minY,
                                                     .width = maxX - minX,
                                                     .height = maxY - minY,
                                                     .lastUpdateTime = now}));
}

QPointF originOf(const DrawPath& stroke) { return {stroke.offsetXOfPage, stroke.offsetYOfPage}; }

// Whether the eraser disc may meet the band of a tape: its centre lies
// within the band's box grown by the radius. A tape it cannot meet is left
// without cutting it, of the thousand a canvas may hold.
bool mayReachTape(const Tape& tape, QPointF centre, double radius) {
  // With a tape width of 4 and a radius of 3 the reach is just over 5, so a tape from (0, 0) to
  // (10, 0) is considered for centres with x from -5 to 15 and y from -5 to 5.
  const double reach = tape.width / 2 + radius + kReachSlack;
  // Normalised because a tape may run leftwards or upwards. A slanted tape's box is larger than
  // its band, so this test may let a tape through that the cut then leaves unchanged.
  return QRectF(tape.start, tape.end).normalized().adjusted(-reach, -reach, reach, reach).contains(centre);
}

}  // namespace

// Without a layer controller every layer counts as writable.
bool InfiniteCanvasView::_isOnWritableLayer(const QString& layerId) const {
  return !_layerController || (_layerController->isLayerVisible(layerId) && !_layerController->isLayerLocked(layerId));
}

void InfiniteCanvasView::_startErase(QPointF point) {
  // Discards what an earlier gesture left, even if its commit is still waiting; that commit works
  // on its own copies.
  _clearEraseState();
  // A commit remembers this number and clears the preview only if it is unchanged, so a new
  // gesture has to advance it.
  ++_interaction.eraseSession;
  _interaction._eraserPoint = point;
  _interaction.eraseTrail = {point};
  _eraseAt(point);
}

void InfiniteCanvasView::_updateErase(QPointF point) {
  // Set before the distance check, so the eraser's shown position follows moves too small to erase
  // again.
  _interaction._eraserPoint = point;
  // Measured from the last processed position, not the last reported one, so slow movement adds
  // up: at steps of 0.3 the first is skipped and the second, 0.6 away, erases.
  if (!_interaction.eraseTrail.empty() && QLineF(_interaction.eraseTrail.back(), point).length() <= kMinEraseStep)
    return;
  _interaction.eraseTrail.push_back(point);
  _eraseAt(point);
}

// Runs one eraser position against each kind of content that the settings enable. Whole and
// partial mode differ for tapes and handwriting only.
void InfiniteCanvasView::_eraseAt(QPointF point) {
  if (!_drawController) return;
  const EraserSetting& eraser = _eraserSetting();
  const bool whole = eraser.eraserMode.value() == EraserMode::whole;
  if (eraser.eraseTape.value()) _applyEraseToTapes(point, whole);
  if (eraser.eraseHandwriting.value()) whole ? _collectEraseTargets(point) : _applyPartialErasePreview(point);
  if (eraser.eraseBeautifiedGlyph.value()) _collectCanvasGlyphEraseTargets(point);
}

// Glyphs go whole, in either mode; they hide while the gesture lasts.
void InfiniteCanvasView::_collectCanvasGlyphEraseTargets(QPointF point) {
  const auto glyphs = registeredController<BeautifiedHandwritingController>();
  if (!glyphs) return;
  // The candidates are gathered once a gesture, at the first position tested, and kept until
  // _clearEraseState. Later positions do not fetch the document's glyphs again.
  if (!_interaction.eraseGlyphCandidates) {
    std::vector<BeautifiedHandwritingGlyph> candidates = glyphs->getDocumentGlyphs(_params.filePathName);
    std::erase_if(candidates, [&](const BeautifiedHandwritingGlyph& glyph) {
      return glyph.positionType != EPositionType::canvas || !glyph.isVisible || !_isOnWritableLayer(glyph.layerId);
    });
    _interaction.eraseGlyphCandidates = std::move(candidates);
  }
  const double r = _eraserSetting().eraserRadius.value();
  bool added = false;
  for (const BeautifiedHandwritingGlyph& glyph : *_interaction.eraseGlyphCandidates) {
    if (_interaction.erasedGlyphIds.contains(glyph.id) || !_isCanvasGlyphHitByEraser(glyph, point, r)) continue;
    _interaction.erasedGlyphIds.insert(glyph.id);
    added = true;
  }
  // The hidden set is rebuilt only when this position struck a new glyph.
  if (added) _syncCanvasHiddenEraseGlyphs();
}

bool InfiniteCanvasView::_isCanvasGlyphHitByEraser(const BeautifiedHandwritingGlyph& glyph, QPointF point,
                                                    double radius) {
  const QPointF centre(glyph.offsetX, glyph.offsetY);
  // The eraser centre is turned back by the glyph's angle, which lets a rotated glyph be tested as
  // an upright box around zero.
  const QPointF local = QTransform().rotateRadians(-glyph.radian).map(point - centre);
  // The box grows by the radius on each side: width 20 and radius 3 accept a local x from -13 to
  // 13. Its corners stay square, so near a corner the disc can count just before it touches.
  return std::abs(local.x()) <= glyph.width / 2 + radius && std::abs(local.y()) <= glyph.height / 2 + radius;
}

void InfiniteCanvasView::_syncCanvasHiddenEraseGlyphs() {
  const auto glyphs = registeredController<BeautifiedHandwritingController>();
  if (!glyphs) return;
  std::vector<BeautifiedHandwritingGlyph> hidden;
  for (const QString& id : _interaction.erasedGlyphIds)
    if (auto glyph = glyphs->getGlyph(_params.filePathName, id)) hidden.push_back(std::move(*glyph));
  // The call replaces the whole hidden set, which is why the list is built from all erased ids and
  // not just the new ones.
  glyphs->replaceHiddenGlyphs(std::move(hidden));
}

// Whole mode: a stroke goes when one of its points lies within the radius;
// its ink width does not count.
void InfiniteCanvasView::_collectEraseTargets(QPointF point) {
  const double r = _eraserSetting().eraserRadius.value();
  // The square around the disc only narrows the query; the test against the stroke's points
  // decides.
  const QRectF square(point - QPointF(r, r), QSizeF(2 * r, 2 * r));
  for (const auto& stroke : _queryCanvasPaths(square)) {
    if (!_isOnWritableLayer(stroke->layerId)) continue;
    if (_interaction.erasedPathIds.contains(stroke->id) ||
        !stroke_eraser_cut::reachesAnyPoint(*stroke, originOf(*stroke), point, r, 0))
      continue;
    // The stroke itself stays stored until the commit. Its id in this set makes _isLeftOut hide it
    // from queries.
    _interaction.erasedPathIds.insert(stroke->id);
    _markEraseChanged({strokeBounds(*stroke)});
  }
}

// Partial mode: every stroke the disc meets is cut into the runs it leaves;
// a piece cut again replaces itself, a stored stroke is replaced once.
void InfiniteCanvasView::_applyPartialErasePreview(QPointF point) {
  const double r = _eraserSetting().eraserRadius.value();
  const QRectF square(point - QPointF(r, r), QSizeF(2 * r, 2 * r));
  const QDateTime now = QDateTime::currentDateTime();
  // The query returns its own list, so the loop may change the preview pieces. Pieces made here
  // are first tested at the next position.
  for (const auto& candidate : _queryCanvasPaths(square)) {
    if (!_isOnWritableLayer(candidate->layerId)) continue;
    const auto runs = stroke_eraser_cut::survivingRuns(*candidate, originOf(*candidate), point, r, 1);
    // No value means the stroke is untouched. An empty list is different: the stroke is replaced
    // by no pieces and disappears.
    if (!runs) continue;
    auto& pieces = _interaction.erasePreviewPaths;
    auto& bounds = _interaction.erasePreviewBounds;
    // Found by pointer, which works because _withErasePreview hands out the preview's own shared
    // pieces.
    const auto inPreview = std::find(pieces.begin(), pieces.end(), candidate);
    if (inPreview != pieces.end()) {
      // Bounds and pieces are parallel lists. The bound goes first, since its index comes from an
      // iterator that erasing the piece would invalidate.
      bounds.erase(bounds.begin() + (inPreview - pieces.begin()));
      pieces.erase(inPreview);
    } else if (!_interaction.eraseReplacedPathIds.contains(candidate->id)) {
      // Recorded the first time a stored stroke is cut. Its id then hides the original, so later
      // positions meet only its pieces.
      _interaction.eraseReplacedPaths.push_back(std::make_shared<DrawPath>(*candidate));
      _interaction.eraseReplacedPathIds.insert(candidate->id);
    }
    for (const auto& run : *runs) {
      pieces.push_back(pieceOf(*candidate, run, now));
      bounds.push_back(strokeBounds(*pieces.back()));
    }
    _markEraseChanged({strokeBounds(*candidate)});
  }
}

void InfiniteCanvasView::_markEraseChanged(const std::vector<QRectF>& canvasRects) {
  const QPointF scene(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset);
  std::vector<QRectF> rects;
  for (const QRectF& rect : canvasRects) {
    // Kept in canvas coordinates for _clearEraseState, which marks the same areas again; the tile
    // cache gets them shifted by the scene offset.
    _interaction.eraseChangedRects.push_back(rect);
    rects.push_back(rect.translated(scene));
  }
  ++_eraseEdits;
  _tileCache->advanceRevision(_params.filePathName, _tileRevision(), rects);
}

void InfiniteCanvasView::_applyEraseToTapes(QPointF point, bool whole) {
  const double r = _eraserSetting().eraserRadius.value();
  for (const Tape& tape : _getCanvasTapes()) {
    if (!mayReachTape(tape, point, r) || !_isOnWritableLayer(tape.layerId)) continue;
    const tape_eraser_cut::Segment segment{tape.start, tape.end};
    const auto left = whole ? tape_eraser_cut::eraseWholeSegment(segment, point, r, tape.width)
                            : tape_eraser_cut::splitSegment(segment, point, r, tape.width);
    // One segment equal to the original means no cut. Going on would give an untouched tape a new
    // id and put it in the undo step.
    if (left.size() == 1 && left.front() == segment) continue;
    auto& pieces = _interaction.erasePreviewTapes;
    const auto inPreview =
        std::find_if(pieces.begin(), pieces.end(), [&](const Tape& piece) { return piece.id == tape.id; });
    if (inPreview != pieces.end()) {
      pieces.erase(inPreview);
    } else if (!containsId(_interaction.eraseReplacedTapes, tape.id)) {
      _interaction.eraseReplacedTapes.push_back(tape);
    }
    const QDateTime now = QDateTime::currentDateTime();
    // With nothing left there are no pieces and the tape is gone. Unlike stroke pieces, tape
    // pieces also get a new creation time.
    for (const auto& part : left)
      pieces.push_back(tape.copyWith({.id = newId(), .start = part.start, .end = part.end, .creationTime = now,
                                      .lastUpdateTime = now}));
  }
}

// The commands are built from copies before the wait; a newer gesture that
// began meanwhile keeps its own preview.
QCoro::Task<void> InfiniteCanvasView::_commitEraseAsync() {
  QPointer<InfiniteCanvasView> self(this);
  // Compared after the wait to see whether the preview still belongs to this gesture.
  const quint64 session = _interaction.eraseSession;
  if (!_interaction.hasEraseTargets() || !_commandManager) {
    _clearEraseState();
    _repaint();
    co_return;
  }
  CommandGroup group;
  const QString scope = _params.filePathName;
  if (!_interaction.erasedPathIds.isEmpty())
    group.push_back(std::make_shared<CommandDeleteDrawPath>(scope, QStringList(_interaction.erasedPathIds.values())));
  // The stroke command takes the new pieces first and the replaced strokes second.
  if (!_interaction.eraseReplacedPaths.empty() || !_interaction.erasePreviewPaths.empty())
    group.push_back(std::make_shared<CommandReplaceDrawPath>(scope, _interaction.erasePreviewPaths,
                                                             _interaction.eraseReplacedPaths));
  if (!_interaction.erasedGlyphIds.isEmpty())
    group.push_back(std::make_shared<CommandDeleteBeautifiedHandwritingGlyph>(
        scope, QStringList(_interaction.erasedGlyphIds.values())));
  // The tape command takes them the other way round: replaced tapes first, then the new pieces.
  if (!_interaction.eraseReplacedTapes.empty() || !_interaction.erasePreviewTapes.empty())
    group.push_back(std::make_shared<CommandReplaceTape>(scope, _interaction.eraseReplacedTapes,
                                                         _interaction.erasePreviewTapes));
  // The preview stays on screen while the group runs.
  _interaction._eraserPoint.reset();
  bool stored = false;
  try {
    stored = co_await _commandManager->excuteAllActionAsync(std::move(group));
  } catch (const std::exception& error) {
    qWarning().noquote() << "[InfiniteCanvasView] storing an erase failed:" << error.what();
  }
  if (!self) co_return;
  ++_settledCommits;
  if (!stored) _showNotice(eraseFailedTitle + QStringLiteral("：") + eraseFailedMessage);
  // The preview is dropped whether or not storing succeeded, so the canvas returns to showing what
  // is stored.
  if (_interaction.eraseSession == session) _clearEraseState();
  _repaint();
}

void InfiniteCanvasView::_clearEraseState() {
  // Taken out before the preview lists are emptied and marked again at the end, so the tiles are
  // invalidated once the preview no longer affects what the queries return.
  const std::vector<QRectF> changed = std::exchange(_interaction.eraseChangedRects, {});
  _interaction.erasedPathIds.clear();
  _interaction.eraseReplacedPaths.clear();
  _interaction.eraseReplacedPathIds.clear();
  _interaction.erasePreviewPaths.clear();
  _interaction.erasePreviewBounds.clear();
  _interaction.eraseReplacedTapes.clear();
  _interaction.erasePreviewTapes.clear();
  _interaction.eraseTrail.clear();
  _interaction._eraserPoint.reset();
  _interaction.eraseGlyphCandidates.reset();
  // Glyphs are shown again only if this gesture had hidden some.
  if (!std::exchange(_interaction.erasedGlyphIds, {}).isEmpty()) {
    if (const auto glyphs = registeredController<BeautifiedHandwritingController>()) glyphs->replaceHiddenGlyphs({});
  }
  if (!changed.empty()) _markEraseChanged(changed);
  // _markEraseChanged has just recorded the areas again, so they are removed or the next clear
  // would repeat them.
  _interaction.eraseChangedRects.clear();
}

// Stored strokes meeting the rectangle, as the erase preview leaves them,
// followed by its pieces there.
DrawPathList InfiniteCanvasView::_queryCanvasPaths(const QRectF& rect) const {
  if (!_drawController) return {};
  return _withErasePreview(_drawController->queryCanvasPaths(_params.filePathName, rect), rect, false);
}

// The stored query covers markers alone, so the preview pieces are filtered to markers as well.
DrawPathList InfiniteCanvasView::_queryCanvasMarkerPaths(const QRectF& rect) const {
  if (!_drawController) return {};
  return _withErasePreview(_drawController->queryCanvasMarkerPaths(_params.filePathName, rect), rect, true);
}

// Only visibility counts here, not the lock: strokes on a locked layer are still returned, and the
// erasing methods skip them through _isOnWritableLayer.
bool InfiniteCanvasView::_isLeftOut(const DrawPath& stroke) const {
  return !stroke.visable || _interaction.erasedPathIds.contains(stroke.id) ||
         _interaction.eraseReplacedPathIds.contains(stroke.id) ||
         (_layerController && !_layerController->isLayerVisible(stroke.layerId));
}

DrawPathList InfiniteCanvasView::_withErasePreview(DrawPathList found, const QRectF& rect, bool markersOnly) const {
  std::erase_if(found, [&](const auto& stroke) { return _isLeftOut(*stroke); });
  // Walked by index because each piece's bounds sit at the same position in the parallel list.
  for (std::size_t i = 0; i < _interaction.erasePreviewPaths.size(); ++i) {
    const auto& piece = _interaction.erasePreviewPaths[i];
    // Pieces are returned by _queryCanvasPaths too, so whole mode can mark one as erased, and it
    // then has to be left out like a stored stroke.
    if (_interaction.erasedPathIds.contains(piece->id)) continue;
    if (markersOnly && piece->brushType != EBrushType::marker) continue;
    if (_interaction.erasePreviewBounds[i].intersects(rect)) found.push_back(piece);
  }
  return found;
}
