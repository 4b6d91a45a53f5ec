/*
 * Works out what a lasso loop or a tap selects, and the frame drawn around that selection. Stored
 * positions are relative to a page, so they are first converted to document space, where the hit
 * tests run; only the tape test for a tap uses the page point. Candidates are filtered by layer
 * visibility, then by hit, and usually last by layer lock, which can raise a notice through the
 * flag in LassoToolData. A tap that hits a tape goes on to replace the selection, rebuild the
 * frame, take the start snapshot and show the toolbar, in that order.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/lasso_controller.h"
#include "controllers/tape_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/pdf_viewer_coordinates.h"
#include "utils/stroke_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stroke points are relative to the stroke's offset, so callers convert this one origin and add
// each point to it. The page must exist in the layout; callers check that or take strokes of
// rendered pages.
QPointF strokeOrigin(const DrawPath& stroke, const PdfPageLayout& layout) {
  return PdfViewerCoordinates::defaultToDocument(layout, QPointF(stroke.offsetXOfPage, stroke.offsetYOfPage),
                                                 int(stroke.pageNumber));
}

// Records keep their centre, not a corner: centre (100, 50) with width 40 and height 20 gives a
// box from (80, 40) to (120, 60).
QRectF boxAround(QPointF center, double width, double height) {
  return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

// Page numbers start at 1 while pageRects is indexed from 0. With three rectangles, 1 to 3 pass
// and 0 or 4 fail. The 64-bit comparison comes before callers narrow the number to int.
bool hasPage(const PdfPageLayout& layout, qint64 pageNumber) {
  return pageNumber >= 1 && pageNumber <= qint64(layout.pageRects.size());
}

// Hit tests look only at pages that have a render box. Dropping numbers outside the layout keeps
// pageRects[page - 1] in range for the callers.
std::vector<int> renderedPages(const PdfViewerController& controller) {
  std::vector<int> pages;
  for (const auto& [page, box] : controller.selectableRenderBoxes())
    if (hasPage(controller.layout(), page)) pages.push_back(page);
  return pages;
}

// Sorts in place, so callers pass lists of their own. Times 10, 30, 20 become 30, 20, 10, and
// items with equal times keep their given order, which then decides which of them a tap finds
// first.
template <typename T, typename Time>
void newestFirst(std::vector<T>& items, Time timeOf) {
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return timeOf(a) > timeOf(b); });
}

}  // namespace

// Without a layer controller every layer counts as visible.
bool ToolLasso::_isLayerVisible(const QString& layerId) const {
  return !_layerController || _layerController->isLayerVisible(layerId);
}

// The result tells whether the layer is locked, not whether a message was shown, and callers skip
// the item on true. A locked layer that isn't the current one is skipped silently.
bool ToolLasso::_notifyLockedCurrentLayerOnce(LassoToolData& data, const QString& filePathName,
                                              const QString& layerId) const {
  if (!_layerController || !_layerController->isLayerLocked(layerId)) return false;
  if (!data.lockedLayerNotified && _layerController->isCurrentLayer(filePathName, layerId)) {
    data.lockedLayerNotified = true;
    _layerController->showCurrentLayerLockedMessage();
  }
  return true;
}

// One locked layer blocks the whole selection: two strokes on a free layer plus a tape on a locked
// one give false. Unlike the check made per item, the message doesn't depend on the locked layer
// being current, but it shares the same flag, so a notice already given isn't repeated. An empty
// selection counts as editable.
bool ToolLasso::_ensureSelectedObjectsEditable(LassoToolData& data) const {
  if (!_layerController) return true;
  const LassoDrawObject& selection = data.selection;
  std::vector<QString> layers;
  for (const auto& stroke : selection.drawPaths) layers.push_back(stroke->layerId);
  for (const auto& object : selection.textOrPictures) layers.push_back(object->textOrPictureInfo.layerId);
  for (const Tape& tape : selection.tapes) layers.push_back(tape.layerId);
  for (const auto& glyph : selection.glyphs) layers.push_back(glyph.layerId);
  const bool locked = std::any_of(layers.begin(), layers.end(),
                                  [&](const QString& layer) { return _layerController->isLayerLocked(layer); });
  if (!locked) return true;
  if (!data.lockedLayerNotified) {
    data.lockedLayerNotified = true;
    _layerController->showCurrentLayerLockedMessage();
  }
  return false;
}

// Gives the page number and the position in that page's default space. There is no result in the
// gaps between pages, on pages without a render box, or when either conversion fails.
std::optional<std::pair<int, QPointF>> ToolLasso::_getPointInPdf(QPointF global,
                                                                 const PdfViewerController& controller) const {
  const auto document = controller.globalToDocument(global);
  if (!document) return std::nullopt;
  const PdfPageLayout& layout = controller.layout();
  for (int page : renderedPages(controller)) {
    const QRectF rect = layout.pageRects[page - 1];
    // The right and bottom edges are excluded, so a point on an edge shared by two pages belongs
    // to one of them: if one page ends at y 800 and the next starts there, 800 falls on the
    // second.
    if (document->x() < rect.left() || document->x() >= rect.right() || document->y() < rect.top() ||
        document->y() >= rect.bottom())
      continue;
    const auto point = controller.currentToDefault(*document - rect.topLeft(), page);
    if (!point) return std::nullopt;
    return std::pair{page, *point};
  }
  return std::nullopt;
}

// The tape's width is in millimetres and is scaled to points, the unit of the converted ends. A
// tape whose page is not in the layout has no corners, and callers pass over it.
std::optional<LassoHitTest::Corners> ToolLasso::_tapeCornersInDocument(const Tape& tape,
                                                                       const PdfPageLayout& layout) const {
  if (!hasPage(layout, tape.pageNumber)) return std::nullopt;
  const int page = int(tape.pageNumber);
  return LassoHitTest::tapeCorners(PdfViewerCoordinates::defaultToDocument(layout, tape.start, page),
                                   PdfViewerCoordinates::defaultToDocument(layout, tape.end, page),
                                   tape.width * pointsPerMillimetre);
}

// Tests every rendered page, not just the one the loop was started on, and sorts the hits into one
// list per kind. Each kind is searched only while its own selection setting is on; glyphs follow
// the handwriting setting.
ToolLasso::FoundItems ToolLasso::getObjectsInLasso(const DrawPath& lasso, const PdfViewerController& controller,
                                                   const LassoToolData& constData,
                                                   const QString& filePathName) const {
  FoundItems found;
  // The locked-layer notice is the only state the test changes.
  auto& data = const_cast<LassoToolData&>(constData);
  const PdfPageLayout& layout = controller.layout();
  // The loop's offset is relative to its page, so without that page it can't be placed in the
  // document.
  if (!hasPage(layout, lasso.pageNumber)) return found;
  const QPointF origin = strokeOrigin(lasso, layout);
  std::vector<QPointF> vertices;
  // Document coordinates let a single loop reach items on several pages.
  for (const StrokePoint& point : lasso.pointList()->points()) vertices.push_back(origin + QPointF(point.x, point.y));
  const LassoHitTest test(vertices);
  const std::vector<int> pages = renderedPages(controller);
  if (test.isEmpty() || pages.empty()) return found;
  if (_lassoController->selectHandwriting.value()) {
    for (int page : pages) {
      for (const auto& stroke : _drawController->getPageDrawPath(filePathName, page)) {
        if (stroke->positionType != EPositionType::pdfPage || !_isLayerVisible(stroke->layerId)) continue;
        if (!test.meetsStroke(*stroke, strokeOrigin(*stroke, layout))) continue;
        // The lock is asked last, so only a stroke that the loop meets can bring up the notice.
        if (!_notifyLockedCurrentLayerOnce(data, filePathName, stroke->layerId)) found.strokes.push_back(stroke);
      }
    }
    for (int page : pages) {
      for (const BeautifiedHandwritingGlyph& glyph : _selectableGlyphs(filePathName, page)) {
        // The notice of a locked glyph comes even when the lasso misses it.
        if (_notifyLockedCurrentLayerOnce(data, filePathName, glyph.layerId)) continue;
        const QPointF center = PdfViewerCoordinates::defaultToDocument(layout, QPointF(glyph.offsetX, glyph.offsetY), page);
        if (test.meetsRect(boxAround(center, glyph.width, glyph.height), glyph.radian)) found.glyphs.push_back(glyph);
      }
    }
  }
  const bool texts = _lassoController->selectText.value();
  const bool pictures = _lassoController->selectPicture.value();
  if (texts || pictures) {
    for (int page : pages) {
      for (const auto& object : _drawObjectController->getPageDrawInfo(filePathName, page)) {
        const TextOrPictureInfo& record = object->textOrPictureInfo;
        // An object's own lock drops it without a notice; a locked layer is handled further down,
        // after the hit test.
        if (record.isLocked || record.positionType != EPositionType::pdfPage || !_isLayerVisible(record.layerId))
          continue;
        // Whatever isn't text follows the picture setting.
        if (!(record.type == EDrawType::text ? texts : pictures)) continue;
        const QPointF center = PdfViewerCoordinates::defaultToDocument(layout, QPointF(record.offsetX, record.offsetY), page);
        if (!test.meetsRect(boxAround(center, record.width, record.height), record.radian)) continue;
        if (!_notifyLockedCurrentLayerOnce(data, filePathName, record.layerId)) found.objects.push_back(object);
      }
    }
  }
  if (_lassoController->selectTape.value() && _tapeController) {
    for (const Tape& tape : _tapeController->getDocumentTapes(filePathName)) {
      // Tapes are fetched for the whole document rather than by page, so those on pages that
      // aren't rendered have to be filtered out here.
      if (!_isLayerVisible(tape.layerId) || std::find(pages.begin(), pages.end(), tape.pageNumber) == pages.end())
        continue;
      const auto corners = _tapeCornersInDocument(tape, layout);
      if (!corners || !test.meetsTape(*corners)) continue;
      if (!_notifyLockedCurrentLayerOnce(data, filePathName, tape.layerId)) found.tapes.push_back(tape);
    }
  }
  return found;
}

// Looks for one item in a fixed order: glyphs, then tapes, then texts and pictures. Strokes are
// not picked by a tap, and the lasso's settings for each kind are not consulted here.
ToolLasso::FoundItems ToolLasso::_getSingleItemAtClick(QPointF global, const PdfViewerController& controller,
                                                       const QString& filePathName, LassoToolData& data) const {
  // Both forms of the point are needed: the page point for tapes, the document point for the
  // rotated frames.
  const auto pressed = _getPointInPdf(global, controller);
  const auto document = controller.globalToDocument(global);
  if (!pressed || !document) return {};
  const int page = pressed->first;
  const QPointF pagePoint = pressed->second;
  std::vector<BeautifiedHandwritingGlyph> glyphs = _selectableGlyphs(filePathName, page);
  newestFirst(glyphs, [](const BeautifiedHandwritingGlyph& glyph) { return glyph.lastUpdateTime; });
  const auto glyph = std::find_if(glyphs.begin(), glyphs.end(), [&](const BeautifiedHandwritingGlyph& glyph) {
    return LassoFrame{controller.defaultToDocument(QPointF(glyph.offsetX, glyph.offsetY), page), glyph.width,
                      glyph.height, glyph.radian}
        .contains(*document);
  });
  // The newest glyph under the tap decides; on a locked layer the tap goes on to tapes.
  if (glyph != glyphs.end() && !_notifyLockedCurrentLayerOnce(data, filePathName, glyph->layerId))
    return FoundItems{.glyphs = {*glyph}};
  if (_tapeController) {
    std::vector<Tape> tapes;
    for (const Tape& tape : _tapeController->getDocumentTapes(filePathName))
      if (_isLayerVisible(tape.layerId) && tape.pageNumber == page) tapes.push_back(tape);
    newestFirst(tapes, [](const Tape& tape) { return tape.creationTime; });
    const auto hit = std::find_if(tapes.begin(), tapes.end(),
                                  [&](const Tape& tape) { return tape.isPerpendicularAndWithinDistance(pagePoint); });
    // Only the newest tape under the tap is considered. If its layer is locked, the tap goes on to
    // texts and pictures, not to an older tape beneath.
    if (hit != tapes.end() && !_notifyLockedCurrentLayerOnce(data, filePathName, hit->layerId))
      return FoundItems{.tapes = {*hit}};
  }
  TextOrPictureExList objects;
  for (const auto& object : _drawObjectController->getPageDrawInfo(filePathName, page)) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    if (!record.isLocked && record.positionType == EPositionType::pdfPage && _isLayerVisible(record.layerId))
      objects.push_back(object);
  }
  newestFirst(objects, [](const auto& object) { return object->textOrPictureInfo.lastUpdateTime; });
  for (const auto& object : objects) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    const LassoFrame box{controller.defaultToDocument(QPointF(record.offsetX, record.offsetY), page), record.width,
                         record.height, record.radian};
    if (!box.contains(*document)) continue;
    // The newest object under the tap decides, even when its layer is locked.
    return _notifyLockedCurrentLayerOnce(data, filePathName, record.layerId) ? FoundItems{}
                                                                             : FoundItems{.objects = {object}};
  }
  return {};
}

// Filters a local copy of the page's glyphs. Glyphs on locked layers stay in, because the callers
// decide on them and raise the notice.
std::vector<BeautifiedHandwritingGlyph> ToolLasso::_selectableGlyphs(const QString& filePathName,
                                                                     int pageNumber) const {
  if (!_glyphController) return {};
  std::vector<BeautifiedHandwritingGlyph> glyphs = _glyphController->getPageGlyphs(filePathName, pageNumber);
  std::erase_if(glyphs, [&](const BeautifiedHandwritingGlyph& glyph) {
    return !glyph.isVisible || glyph.positionType != EPositionType::pdfPage || !_isLayerVisible(glyph.layerId);
  });
  return glyphs;
}

// Uses the full tap search, so an editable glyph lying over the tape wins and the result is false.
// In that case the selection stays as it was, though the search may have raised the lock notice.
bool ToolLasso::selectSingleTapeFromTap(QWidget* context, const QString& filePathName, QPointF global,
                                        int viewportIndex, PdfViewerController& controller) {
  LassoToolData* data = _data(viewportIndex);
  if (!data) return false;
  const FoundItems found = _getSingleItemAtClick(global, controller, filePathName, *data);
  if (found.tapes.empty()) return false;
  _replaceSelection(*data, {.tapes = found.tapes});
  _updateFrameForSelection(controller, *data);
  // Taken once the new selection and its frame are in place, so that it describes them and not the
  // selection they replaced.
  data->takeStartSnapshot();
  data->state = LassoState::none;
  data->lassoPath.reset();
  _showSelectionToolbarIfNeeded(context, global, filePathName, controller, viewportIndex);
  _repaint(controller);
  return true;
}

// A single text, picture, glyph or tape gets a frame that turns with it; anything else gets the
// upright box of _updateSelectionBounds. A picture turned by 0.5 radians has a frame at 0.5, but
// together with a stroke the frame's angle is 0. An empty selection also takes the second way,
// which clears the frame's centre.
void ToolLasso::_updateFrameForSelection(const PdfViewerController& controller, LassoToolData& data) const {
  const LassoDrawObject& selection = data.selection;
  const std::size_t singles = selection.textOrPictures.size() + selection.tapes.size() + selection.glyphs.size();
  const double zoom = controller.currentZoom();
  const double minimum = DrawObjectTransformHelpers::minimumSelectionExtent(zoom);
  const PdfPageLayout& layout = controller.layout();
  if (!selection.drawPaths.empty() || singles != 1) {
    _updateSelectionBounds(controller, data);
  } else if (!selection.textOrPictures.empty()) {
    const TextOrPictureInfo& record = selection.textOrPictures.front()->textOrPictureInfo;
    // A small object still gets a frame of the minimum extent for the current zoom. Only the frame
    // grows; the record keeps its size.
    data.frame = {controller.defaultToDocument(QPointF(record.offsetX, record.offsetY), int(record.pageNumber)),
                  std::max(record.width, minimum), std::max(record.height, minimum), record.radian};
    data.selectionPageNumber = int(record.pageNumber);
  } else if (!selection.glyphs.empty()) {
    const BeautifiedHandwritingGlyph& glyph = selection.glyphs.front();
    data.frame = {controller.defaultToDocument(QPointF(glyph.offsetX, glyph.offsetY), int(glyph.pageNumber)),
                  std::max(glyph.width, minimum), std::max(glyph.height, minimum), glyph.radian};
    data.selectionPageNumber = int(glyph.pageNumber);
  } else if (!selection.tapes.empty()) {
    const Tape& tape = selection.tapes.front();
    // The bounds leave out a tape without a page too, so this ends with the frame's centre
    // cleared.
    if (!hasPage(layout, tape.pageNumber)) {
      _updateSelectionBounds(controller, data);
      return;
    }
    const QPointF s = PdfViewerCoordinates::defaultToDocument(layout, tape.start, int(tape.pageNumber));
    const QPointF e = PdfViewerCoordinates::defaultToDocument(layout, tape.end, int(tape.pageNumber));
    // The frame lies along the tape: ends (10, 10) and (40, 50) give centre (25, 30), length 50
    // and an angle of about 0.93 radians. A tape with equal ends still counts as length 1.
    const QPointF center = (s + e) / 2;
    const double length = std::max(1.0, std::hypot(e.x() - s.x(), e.y() - s.y()));
    data.frame = {center, std::max(length, minimum), std::max(tape.width * pointsPerMillimetre, minimum),
                  std::atan2(e.y() - s.y(), e.x() - s.x())};
    // The page is taken from where the tape's centre lies; if the lookup finds none, the earlier
    // number stays.
    const auto page = controller.documentToCurrent2(center);
    if (page) data.selectionPageNumber = page->second;
  }
}

// Unites the document extents of all selected items into one upright frame and picks the page that
// frame belongs to. Items whose page is not in the layout add no points.
void ToolLasso::_updateSelectionBounds(const PdfViewerController& controller, LassoToolData& data) const {
  const LassoDrawObject& selection = data.selection;
  const PdfPageLayout& layout = controller.layout();
  // The limits start inside out, so the first point sets all four. If no point comes, left stays
  // infinite, which is the test for an empty result below.
  double left = std::numeric_limits<double>::infinity(), top = left;
  double right = -left, bottom = -left;
  const auto take = [&](QPointF p) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  };
  // Points run along the middle of a stroke, so ink reaches half its width past them on either
  // side. Adding the widest stroke's full width to the extent covers both: points from x 10 to 50
  // with width 4 give 40 + 4 + 6 = 50 before the zoom rule.
  double pad = 0;
  for (const auto& stroke : selection.drawPaths) {
    pad = std::max(pad, stroke->baseStrokeWidth);
    if (!hasPage(layout, stroke->pageNumber)) continue;
    const QPointF origin = strokeOrigin(*stroke, layout);
    for (const StrokePoint& point : stroke->pointList()->points()) take(origin + QPointF(point.x, point.y));
  }
  for (const auto& object : selection.textOrPictures) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    if (!hasPage(layout, record.pageNumber)) continue;
    const QPointF center =
        PdfViewerCoordinates::defaultToDocument(layout, QPointF(record.offsetX, record.offsetY), int(record.pageNumber));
    // The corners are turned before they are measured, as a rotated box reaches further than its
    // plain width: a square of side 40 at 45 degrees spans about 56.6.
    for (const QPointF& corner : LassoHitTest::rotatedRectCorners(boxAround(center, record.width, record.height), record.radian))
      take(corner);
  }
  for (const BeautifiedHandwritingGlyph& glyph : selection.glyphs) {
    if (!hasPage(layout, glyph.pageNumber)) continue;
    const QPointF center =
        PdfViewerCoordinates::defaultToDocument(layout, QPointF(glyph.offsetX, glyph.offsetY), int(glyph.pageNumber));
    for (const QPointF& corner : LassoHitTest::rotatedRectCorners(boxAround(center, glyph.width, glyph.height), glyph.radian))
      take(corner);
  }
  for (const Tape& tape : selection.tapes)
    if (const auto corners = _tapeCornersInDocument(tape, layout))
      for (const QPointF& corner : *corners) take(corner);
  // Only the centre and angle are reset; the frame's size and the page number keep their last
  // values.
  if (!std::isfinite(left)) {
    data.frame.center.reset();
    data.frame.angle = 0;
    return;
  }
  const double zoom = controller.currentZoom();
  const QPointF center((left + right) / 2, (top + bottom) / 2);
  data.frame = {center, DrawObjectTransformHelpers::selectionExtentForContent(right - left + pad + 6, zoom),
                DrawObjectTransformHelpers::selectionExtentForContent(bottom - top + pad + 6, zoom), 0};
  if (center.y() <= 0) {
    data.selectionPageNumber = 1;
    return;
  }
  // Takes the first page that ends below the centre, which relies on the pages running from top to
  // bottom. A centre in a gap goes to the page after it: with page 1 ending at 800 and page 2
  // starting at 810, 805 gives page 2. Below the last page the number stays as it was.
  for (std::size_t i = 0; i < layout.pageRects.size(); ++i) {
    if (layout.pageRects[i].bottom() > center.y()) {
      data.selectionPageNumber = int(i) + 1;
      return;
    }
  }
}
