/*
 * Paints what lies on the pages of a document: pictures, texts, glyphs, strokes, tapes and link
 * marks. A snapshot per page gathers the visible records by layer and is built again when a
 * revision in its key changes; the gathered strokes and the page images outlive it and have checks
 * of their own. paintObjects is the main path: it takes the snapshot, brings the page's images up
 * to date and paints from them. Setters mostly just raise counters, which the next paint compares
 * to find what must be laid again.
 */
#include "pages/study/pdf_view_page_painter.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/tape_controller.h"
#include "folira/drawpath/stroke_renderer.h"
#include "folira/widgets/pdf_page_layout.h"
#include "base/registered_controller.h"
#include "pages/study/beautified_glyph_painter.h"
#include "pages/study/beautified_handwriting_glyph_info.h"
#include "pages/study/canvas_picture_info.h"
#include "pages/study/canvas_picture_painter.h"
#include "pages/study/canvas_text_info.h"
#include "pages/study/hyper_link_mark_painter.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/state_machine/tool_base.h"
#include "utils/canvas_night_mode.h"
#include "utils/pdf_ex_image_cache.h"
#include "utils/pdf_ex_paragraph.h"
#include "utils/pdf_ex_text_cache.h"
#include "utils/stroke_bounds.h"
#include "utils/tape_paint_helper.h"

#include <QPainter>

#include <algorithm>
#include <ranges>
#include <span>
#include <cmath>
#include <variant>

namespace {

// Layers bottom first; without a layer store one layer holds everything.
std::vector<std::optional<QString>> paintedLayers(const DocumentLayerController* layers, const QString& scope) {
  // The nullopt matches every record in onLayer. A store without a visible layer gives an empty
  // list instead, and then nothing is gathered.
  if (!layers) return {std::nullopt};
  std::vector<std::optional<QString>> ids;
  for (const DocumentLayer& layer : layers->getLayersForPaint(scope))
    if (layer.isVisible) ids.emplace_back(layer.id);
  return ids;
}

bool onLayer(const QString& layerId, const std::optional<QString>& layer) { return !layer || layerId == *layer; }

// Stored lists come in update order mostly: checking is cheaper than sorting.
template <typename Items, typename Time>
void sortByUpdate(Items&& items, Time timeOf) {
  using T = std::ranges::range_value_t<Items>;
  // Compares strictly, so records of the same time count as sorted and keep their stored order.
  const auto earlier = [&](const T& a, const T& b) { return timeOf(a) < timeOf(b); };
  if (!std::is_sorted(items.begin(), items.end(), earlier)) std::stable_sort(items.begin(), items.end(), earlier);
}

// The upright rectangle around a box turned about its centre: 100 by 40 becomes 40 by 100 at a
// quarter turn and about 99 by 99 at an eighth. The absolute values make it hold for every angle,
// negative ones included.
QRectF rotatedBounds(QPointF center, QSizeF size, double radian) {
  const double c = std::abs(std::cos(radian));
  const double s = std::abs(std::sin(radian));
  const double width = size.width() * c + size.height() * s;
  const double height = size.width() * s + size.height() * c;
  return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

// One unit larger on each side, which leaves room for the soft edge that antialiasing draws.
QRectF rotatedBox(QPointF center, QSizeF size, double radian) {
  return rotatedBounds(center, size, radian).adjusted(-1, -1, 1, 1);
}

// The record's offset is the centre of the box, not its corner. Whatever is not a picture becomes
// a text, and pathOf is asked for pictures only.
std::shared_ptr<CanvasDrawObjectInfo> drawObjectOf(const TextOrPictureInfo& record, qint64 version,
                                                   const std::function<QString(const TextOrPictureInfo&)>& pathOf) {
  const QSizeF size(record.width, record.height);
  const QPointF center(record.offsetX, record.offsetY);
  if (record.type == EDrawType::picture) {
    return std::make_shared<CanvasPictureInfo>(
        CanvasPictureInfo::Fields{record.id, record.isLocked, pathOf(record), size, center, record.radian, version});
  }
  return std::make_shared<CanvasTextInfo>(
      CanvasTextInfo::Fields{record.id, record.combineChars, size, center, record.radian, version});
}

// paint draws around the point (0, 0), which lies at the centre while it runs. QPainter::rotate
// takes degrees, hence the conversion. The saved state also undoes a clip that paint sets.
void paintRotated(QPainter& canvas, QPointF center, double radian, const std::function<void()>& paint) {
  canvas.save();
  canvas.translate(center);
  canvas.rotate(radian * 180 / M_PI);
  paint();
  canvas.restore();
}

void drawPictureBox(QPainter& canvas, const CanvasPictureInfo::Fields& picture, const QImage& image) {
  paintRotated(canvas, picture.center, picture.radian, [&] {
    const QRectF box(QPointF(-picture.size.width() / 2, -picture.size.height() / 2), picture.size);
    CanvasPicturePainter::paintImage(canvas, box, &image, picture.isLocked);
  });
}

void drawTextBox(QPainter& canvas, const CanvasTextInfo::Fields& text, const PdfExParagraph& paragraph) {
  paintRotated(canvas, text.center, text.radian, [&] {
    const QRectF box(QPointF(-text.size.width() / 2, -text.size.height() / 2), text.size);
    // Intersecting keeps the clip the canvas came with. The clip is set in the turned coordinates,
    // so it follows the box.
    canvas.setClipRect(box, Qt::IntersectClip);
    paragraph.paint(canvas, box.topLeft());
  });
}

}  // namespace

PdfViewPagePainter::PdfViewPagePainter(QString filePathName, QString studySetFolder, Sources sources,
                                       std::function<void()> repaint)
    : _filePathName(std::move(filePathName)),
      _studySetFolder(std::move(studySetFolder)),
      _sources(std::move(sources)),
      _repaint(std::move(repaint)),
      _pictureArrived([this, alive = std::weak_ptr<bool>(_alive)] {
        // The image cache can call back after the painter is gone; this check has to come before
        // any member is touched. _alive must be constructed before this callback, which takes its
        // weak pointer from it.
        if (alive.expired()) return;
        ++_pictureRevision;
        if (_repaint) _repaint();
      }) {}

// Does not repaint by itself: the raised revision makes the next _updateObjects count the pictures
// as new. An equal set changes nothing, which spares the images a needless laying.
void PdfViewPagePainter::setLoadablePictures(std::set<QString> paths) {
  if (paths == _loadablePictures) return;
  _loadablePictures = std::move(paths);
  ++_pictureRevision;
}

// Without tool controllers the painter draws the strokes itself.
bool PdfViewPagePainter::_penOwnsStrokes() const {
  return _sources.tools && _sources.tools->currentTool.value()->kind() == PageToolKind::pen;
}

// A difference in any part drops the snapshots of all pages. Night colours, hidden strokes and
// arrived pictures are left out on purpose of this key, since paintObjects, _updateInk and
// _updateObjects each compare those themselves.
PdfViewPagePainter::SnapshotKey PdfViewPagePainter::_currentKey() const {
  return {_strokeEditRevision, _strokeVisibilityRevision, _sources.objects->drawObjectRevision.value(),
          _sources.layers ? _sources.layers->layerRevision.value() : 0, _penOwnsStrokes()};
}

// The gathered strokes and the page images stay; a rebuilt snapshot can take them up again.
void PdfViewPagePainter::clearSnapshots() {
  _pages.clear();
  _snapshotKey.reset();
}

// The key is compared on every call, so no caller has to announce a change. The reference returned
// is lost once the snapshots are dropped, here by a new key or in clearSnapshots.
PdfViewPagePainter::PageSnapshot& PdfViewPagePainter::_snapshot(int pageNumber) {
  const SnapshotKey key = _currentKey();
  if (_snapshotKey != key) {
    _snapshotKey = key;
    _pages.clear();
  }
  auto found = _pages.find(pageNumber);
  if (found == _pages.end()) {
    found = _pages.emplace(pageNumber, _buildSnapshot(pageNumber)).first;
    // Never given twice, so that _updateObjects can tell a rebuilt snapshot from the one it read
    // last.
    found->second.serial = ++_snapshotSerial;
  }
  return found->second;
}

// Lists the page bottom first: for each layer its pictures and texts, then its glyphs, then its
// strokes. While the pen tool is current the snapshot holds no strokes, so none are listed.
CanvasDrawObjectList PdfViewPagePainter::pageDrawObjects(int pageNumber) {
  PageSnapshot& snapshot = _snapshot(pageNumber);
  // Only hosts that hand the objects elsewhere need a draw object per stroke.
  if (!snapshot.strokeObjects) {
    snapshot.strokeObjects.emplace();
    snapshot.strokeObjects->reserve(snapshot.strokes->size());
    for (const DrawPathInfo& stroke : *snapshot.strokes)
      snapshot.strokeObjects->push_back(std::make_shared<DrawPathInfo>(stroke));
  }
  const std::vector<CanvasDrawObjectList> glyphs =
      _glyphsByLayer(pageNumber, paintedLayers(_sources.layers.get(), _filePathName));
  CanvasDrawObjectList objects;
  std::size_t object = 0, stroke = 0;
  for (std::size_t layer = 0; layer < snapshot.layerEnds.size(); ++layer) {
    // The ends are running totals over the layers. With ends (2, 3) and (2, 7) the first layer has
    // objects 0 and 1 and strokes 0 to 2, the second has no objects and strokes 3 to 6.
    const auto [objectsEnd, strokesEnd] = snapshot.layerEnds[layer];
    objects.insert(objects.end(), snapshot.drawObjects.begin() + object, snapshot.drawObjects.begin() + objectsEnd);
    // The glyph layers come from a separate call of paintedLayers, so their count is checked
    // against the snapshot's.
    if (layer < glyphs.size()) objects.insert(objects.end(), glyphs[layer].begin(), glyphs[layer].end());
    objects.insert(objects.end(), snapshot.strokeObjects->begin() + stroke, snapshot.strokeObjects->begin() + strokesEnd);
    object = objectsEnd;
    stroke = strokesEnd;
  }
  return objects;
}

// Gives one list per layer, empty ones too, so that an index into the result is an index into
// layers. Without a glyph store all lists are empty.
std::vector<CanvasDrawObjectList> PdfViewPagePainter::_glyphsByLayer(int pageNumber, const PaintedLayers& layers) const {
  std::vector<CanvasDrawObjectList> byLayer(layers.size());
  const auto store = registeredController<BeautifiedHandwritingController>();
  if (!store) return byLayer;
  const std::vector<BeautifiedHandwritingGlyph> glyphs = store->getPageGlyphs(_filePathName, pageNumber);
  for (std::size_t layer = 0; layer < layers.size(); ++layer) {
    // Points into glyphs, which lasts until the method returns; the infos made below are built
    // from the records and are what leaves it.
    std::vector<const BeautifiedHandwritingGlyph*> shown;
    for (const BeautifiedHandwritingGlyph& glyph : glyphs)
      if (glyph.isVisible && glyph.positionType == EPositionType::pdfPage && onLayer(glyph.layerId, layers[layer]))
        shown.push_back(&glyph);
    sortByUpdate(shown, [](const BeautifiedHandwritingGlyph* glyph) -> const QDateTime& { return glyph->lastUpdateTime; });
    for (const BeautifiedHandwritingGlyph* glyph : shown) {
      byLayer[layer].push_back(
          std::make_shared<BeautifiedHandwritingGlyphInfo>(BeautifiedHandwritingGlyphInfo::fieldsOf(*glyph)));
    }
  }
  return byLayer;
}

PdfViewPagePainter::PageSnapshot PdfViewPagePainter::_buildSnapshot(int pageNumber) {
  PageSnapshot snapshot;
  const TextOrPictureExList pageObjects = _sources.objects->getPageDrawInfo(_filePathName, pageNumber);
  const PaintedLayers layers = paintedLayers(_sources.layers.get(), _filePathName);
  // A reference into _gathered, read until the end of this method; nothing in between may gather
  // another list for this page.
  const GatheredStrokes& gathered = _gatheredStrokes(pageNumber, layers);
  // Per layer its objects, then its strokes.
  for (std::size_t layer = 0; layer < layers.size(); ++layer) {
    TextOrPictureExList objects;
    for (const auto& object : pageObjects) {
      const TextOrPictureInfo& record = object->textOrPictureInfo;
      if (object->isVisable && record.positionType == EPositionType::pdfPage && onLayer(record.layerId, layers[layer]))
        objects.push_back(object);
    }
    sortByUpdate(objects,
                 [](const auto& object) -> const QDateTime& { return object->textOrPictureInfo.lastUpdateTime; });
    for (const auto& object : objects)
      snapshot.drawObjects.push_back(drawObjectOf(object->textOrPictureInfo, object->version,
                                                  [this](const TextOrPictureInfo& record) { return _picturePathOf(record); }));
    // Added for a layer without any records too, since readers pair the ends with the layers by
    // index.
    snapshot.layerEnds.emplace_back(snapshot.drawObjects.size(), gathered.layerEnds[layer]);
  }
  // Shares the list instead of copying it. Strokes that did not change keep the same pointer over
  // a rebuilt snapshot, and by that _updateInk sees that it has nothing to do.
  snapshot.strokes = gathered.strokes;
  return snapshot;
}

// A page whose stored list, visible layers and hidden strokes stay as they
// were keeps what it gathered: walking thousands of strokes again would cost
// a frame's share on every snapshot.
const PdfViewPagePainter::GatheredStrokes& PdfViewPagePainter::_gatheredStrokes(int pageNumber,
                                                                                const PaintedLayers& layers) {
  // While the pen tool is current it paints the strokes of its own lists.
  const std::shared_ptr<const DrawPathList> source =
      _penOwnsStrokes() ? std::make_shared<const DrawPathList>()
                        : _sources.strokes->getPageDrawPathListForPaint(_filePathName, pageNumber);
  GatheredStrokes& gathered = _gathered[pageNumber];
  // The lists are compared by address, so a changed list must come as a new one. Holding source
  // keeps its address from being used again by another list. While the pen is current the source
  // is a new empty list each time, and gathering that costs next to nothing.
  if (gathered.source == source && gathered.visibility == _strokeVisibilityRevision && gathered.layers == layers)
    return gathered;
  DrawPathList strokes;
  strokes.reserve(source->size());
  std::vector<std::size_t> layerEnds;
  for (const std::optional<QString>& layer : layers) {
    for (const auto& stroke : *source)
      if (stroke && stroke->visable && stroke->positionType == EPositionType::pdfPage && onLayer(stroke->layerId, layer))
        strokes.push_back(stroke);
    // Counts the strokes up to and including this layer.
    layerEnds.push_back(strokes.size());
  }
  // Gathered just as the page's last list, which was sorted, the strokes
  // need no sorting: checking the order of thousands costs a frame's share.
  PdfViewStrokeInfos::Infos infos = _strokeInfos.unchanged(pageNumber, strokes);
  if (!infos) {
    std::size_t first = 0;
    for (const std::size_t end : layerEnds) {
      // Each layer is sorted within its own range, so no stroke crosses into another layer. Ends
      // of 3 and 7 give the ranges 0 to 2 and 3 to 6. The span is only a view, so the sorting
      // happens in strokes itself.
      sortByUpdate(std::span(strokes).subspan(first, end - first),
                   [](const auto& stroke) -> const QDateTime& { return stroke->lastUpdateTime; });
      first = end;
    }
    infos = _strokeInfos.infosOf(pageNumber, strokes);
  }
  gathered = {source, _strokeVisibilityRevision, layers, std::move(infos), std::move(layerEnds)};
  return gathered;
}

// A stored picture path resolves through the file system (links, the
// study-set folder): hundreds of pictures would do so on every snapshot.
// A path that resolved once keeps its file; one that did not is tried again.
QString PdfViewPagePainter::_picturePathOf(const TextOrPictureInfo& record) {
  if (const auto known = _picturePaths.find(record.data); known != _picturePaths.end()) return known->second;
  const std::optional<QString> path = record.resolvePicturePath(_studySetFolder);
  // The empty path makes painting and loading pass over the picture. The snapshot keeps it, so the
  // next try comes when a snapshot is built again.
  if (!path) return {};
  return _picturePaths.emplace(record.data, *path).first->second;
}

// In page units relative to the page's content. The rectangle may be larger than what is drawn but
// should not be smaller, as _updateObjects sizes the objects' image by it.
QRectF PdfViewPagePainter::pageObjectBounds(const CanvasDrawObjectInfo& object) {
  if (const auto* stroke = dynamic_cast<const DrawPathInfo*>(&object)) {
    const StrokePointList& points = *stroke->points();
    // An empty rectangle adds nothing when it is united with others.
    if (points.size() == 0) return {};
    double left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y, pressure = 1;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const StrokePoint& point = points[i];
      left = std::min(left, point.x);
      right = std::max(right, point.x);
      top = std::min(top, point.y);
      bottom = std::max(bottom, point.y);
      pressure = std::max(pressure, point.pressure);
    }
    // The whole width, not half of it, times the highest pressure, plus one unit. Width 2 with a
    // pressure of 1.5 grows the box by 4 on each side; pressures below 1 count as 1, which gives
    // 3.
    const double grow = stroke->width() * pressure + 1;
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-grow, -grow, grow, grow).translated(stroke->offset());
  }
  if (const auto* picture = dynamic_cast<const CanvasPictureInfo*>(&object))
    return rotatedBox(picture->fields.center, picture->fields.size, picture->fields.radian);
  if (const auto* text = dynamic_cast<const CanvasTextInfo*>(&object))
    return rotatedBox(text->fields.center, text->fields.size, text->fields.radian);
  // Other kinds, glyphs among them, get a small box around the content's origin and not their real
  // extent.
  return QRectF(-1, -1, 2, 2);
}

// Where the page's own content starts in the document: the page rectangle includes the expansions,
// so its corner is moved in by the left and the top one. position counts from 1 in view order and
// is not the stored page number.
QPointF PdfViewPagePainter::_contentOrigin(const QRectF& pageRect, int position, const Frame& frame) const {
  return pageRect.topLeft() + QPointF(frame.layout->kuotuLeft, frame.layout->topForPage(position));
}

// Paints the objects of all layers, then the glyphs, then the strokes; layers set the order only
// within each of the three. position finds the page in the layout, pageNumber finds its records.
void PdfViewPagePainter::paintObjects(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber,
                                      const Frame& frame) {
  PageSnapshot& snapshot = _snapshot(pageNumber);
  const QPointF origin = _contentOrigin(pageRect, position, frame);
  const QRectF visible = frame.visibleDocumentRect.intersected(pageRect).translated(-origin);
  // Also catches an empty intersection. Returning here keeps pages out of view from having images
  // made for them.
  if (visible.left() >= visible.right() || visible.top() >= visible.bottom()) return;
  canvas.save();
  canvas.translate(origin);
  // Night colours are part of a laid paragraph, so a switch drops them all.
  if (snapshot.paragraphsInverted != frame.invertCanvasColors) {
    snapshot.paragraphs.clear();
    snapshot.paragraphsInverted = frame.invertCanvasColors;
  }
  // The rectangle is relative to the content: expansions of 30 on the left and 20 at the top put
  // its corner at (-30, -20). It stays equal when the page merely moves in the document, so the
  // images survive that.
  PageInk& ink = _pageInk(pageNumber, pageRect.translated(-origin));
  // Refreshed on each paint, because the page can move while its images are kept;
  // _dropInkOfOldestPages goes by this rectangle.
  ink.documentRect = pageRect;
  _updateObjects(ink.objects, snapshot, frame);
  const auto paintHere = [&](QPainter& painter) {
    _paintObjectList(painter, ink.objects.objects, frame, [&](const CanvasTextInfo& text) {
      // Keyed by the object's address, which is sound because the snapshot that owns this map also
      // holds the objects.
      auto& paragraph = snapshot.paragraphs[&text];
      if (!paragraph) paragraph = _cachedParagraph(text, frame);
      return paragraph;
    });
  };
  // Only called when a worker is to lay the image, so the copy is not made on ordinary frames.
  const auto detached = [&] { return _detachedObjectDrawing(ink.objects.objects, frame); };
  if (!ink.objects.objects.empty())
    ink.objects.image->paint(canvas, ink.objects.area, ink.objects.content, paintHere, detached, _interactionActive);
  BeautifiedGlyphPainter::paintPage(canvas, _filePathName, pageNumber, visible, _sources.layers.get(), frame.invertCanvasColors);
  // While the pen tool is current it paints the strokes of its own lists;
  // the ink images keep theirs for when it hands them back.
  if (!_penOwnsStrokes()) _paintInk(canvas, ink, pageNumber, snapshot, frame);
  canvas.restore();
  // Comes last, when this page is marked as just painted and ink is no longer used.
  _dropInkOfOldestPages(frame.visibleDocumentRect);
}

// The objects' image is laid again only when their list, their versions,
// the night colours or the pictures available change, never for a stroke.
void PdfViewPagePainter::_updateObjects(PageObjects& objects, const PageSnapshot& snapshot, const Frame& frame) const {
  bool changed = objects.inverted != frame.invertCanvasColors;
  // A stroke edit also builds a new snapshot. The list is then taken over anew, but the ids and
  // versions come out equal to drawn and the image stays.
  if (objects.snapshotSerial != snapshot.serial) {
    objects.snapshotSerial = snapshot.serial;
    objects.objects.clear();
    std::vector<std::pair<QString, qint64>> drawn;
    // Only where the objects lie: most pages have few or none, and every
    // pixel of the image is blended again on each frame.
    objects.area = QRectF();
    for (const auto& object : snapshot.drawObjects) {
      objects.objects.push_back(object);
      drawn.emplace_back(object->id(), object->version());
      objects.area |= pageObjectBounds(*object);
    }
    changed = changed || drawn != objects.drawn;
    objects.drawn = std::move(drawn);
  }
  // Counted apart from the objects, as new pictures let the old image show until a worker is done,
  // while changed objects are laid within the frame.
  if (objects.pictureRevision != _pictureRevision) ++objects.content.pictures;
  objects.inverted = frame.invertCanvasColors;
  objects.pictureRevision = _pictureRevision;
  if (changed) ++objects.content.objects;
}

// Finds the page's images or makes them. Another page rectangle, as after a change of the
// expansions, throws both images away, since the ink image is made for one rectangle.
PdfViewPagePainter::PageInk& PdfViewPagePainter::_pageInk(int pageNumber, const QRectF& pageRect) {
  PageInk& ink = _inks[pageNumber];
  if (!ink.image || ink.pageRect != pageRect) {
    ink = PageInk{.objects = {.image = std::make_unique<PdfViewObjectImage>(_repaint)},
                  .image = std::make_unique<PageInkImage>(pageRect, _repaint),
                  .pageRect = pageRect};
    // A new image has not heard of a gesture already under way, as setInteractionActive reaches
    // only the images that exist.
    ink.image->setInteractionActive(_interactionActive);
  }
  // Set after the possible replacement above, which would reset it.
  ink.lastPainted = ++_paintSerial;
  return ink;
}

// Hands the ink image its strokes only when the style, the list or the hidden set changed; other
// frames leave at the first check. The list is compared by address, which _gatheredStrokes keeps
// for unchanged strokes.
void PdfViewPagePainter::_updateInk(PageInk& ink, const PageSnapshot& snapshot, const Frame& frame) const {
  const InkStyle style{_sources.layers ? _sources.layers->layerRevision.value() : 0, frame.invertCanvasColors,
                       frame.darkMode};
  const bool restyled = ink.style != style;
  if (!restyled && ink.strokes == snapshot.strokes && ink.hiddenRevision == _hiddenRevision) return;
  std::vector<DrawPathInfo> strokes;
  strokes.reserve(snapshot.strokes->size());
  for (const DrawPathInfo& stroke : *snapshot.strokes) {
    if (_hiddenStrokes.contains(stroke.id())) continue;
    if (!frame.invertCanvasColors) {
      strokes.push_back(stroke);
      continue;
    }
    DrawPathInfo::Fields fields = stroke.fields();
    // The colour is changed in a copy; the snapshot's strokes keep their stored colour, so leaving
    // night mode needs no new gathering.
    fields.color = CanvasNightMode::invertCanvasColor(fields.color, true);
    strokes.emplace_back(std::move(fields));
  }
  // A new style can change the look of every stroke, so the options are set and the whole image is
  // invalidated before the strokes arrive.
  if (restyled) {
    StrokeRenderOptions options;
    options.darkMode = frame.darkMode;
    ink.image->setOptions(options);
    ink.image->invalidateAll();
  }
  ink.image->setStrokes(std::move(strokes));
  ink.style = style;
  ink.strokes = snapshot.strokes;
  ink.hiddenRevision = _hiddenRevision;
}

void PdfViewPagePainter::_paintInk(QPainter& canvas, PageInk& ink, int pageNumber, const PageSnapshot& snapshot,
                                   const Frame& frame) {
  _updateInk(ink, snapshot, frame);
  // Looked up with find, so that painting does not add empty entries.
  const auto overlays = _overlays.find(pageNumber);
  ink.image->paint(canvas, overlays == _overlays.end() ? PageInkImage::Overlays{} : overlays->second);
}

// A page's backing holds megabytes at its size on the screen: the pages in
// view, which share the view's pixels, keep theirs, and of the others only
// the few painted last. Were pages in view dropped, a view of many small
// pages would lay each of them again on every frame.
void PdfViewPagePainter::_dropInkOfOldestPages(const QRectF& visibleDocumentRect) {
  while (_inks.size() > keptPages) {
    auto oldest = _inks.end();
    for (auto page = _inks.begin(); page != _inks.end(); ++page) {
      // A page in view is never a candidate, so the count may stay above keptPages; the loop ends
      // as soon as no other page is left.
      if (page->second.documentRect.intersects(visibleDocumentRect)) continue;
      if (oldest == _inks.end() || page->second.lastPainted < oldest->second.lastPainted) oldest = page;
    }
    if (oldest == _inks.end()) return;
    _inks.erase(oldest);
  }
}

// Null for a page that has no image now. The pointer is lost when a later paint drops the page's
// images or makes them anew.
const PageInkImage* PdfViewPagePainter::pageInk(int pageNumber) const {
  const auto found = _inks.find(pageNumber);
  return found == _inks.end() ? nullptr : found->second.image.get();
}

const PdfViewObjectImage* PdfViewPagePainter::pageObjectImage(int pageNumber) const {
  const auto found = _inks.find(pageNumber);
  return found == _inks.end() ? nullptr : found->second.objects.image.get();
}

// Neither repaints nor touches the snapshots: the next _updateInk leaves these strokes out of the
// image, while pageDrawObjects still lists them.
void PdfViewPagePainter::setHiddenStrokes(std::set<QString> ids) {
  if (ids == _hiddenStrokes) return;
  _hiddenStrokes = std::move(ids);
  ++_hiddenRevision;
}

// Replaces the page's earlier overlays as a whole; they are read at the next paint of the page.
void PdfViewPagePainter::setPageOverlays(int pageNumber, PageInkImage::Overlays overlays) {
  _overlays[pageNumber] = std::move(overlays);
}

// Empty for a page whose ink image is not kept.
QRegion PdfViewPagePainter::liveRegion(int pageNumber, const std::vector<DrawPathInfo>& liveStrokes,
                                       const QTransform& device, QSize size) {
  const auto found = _inks.find(pageNumber);
  return found == _inks.end() ? QRegion() : found->second.image->liveRegion(liveStrokes, device, size);
}

std::shared_ptr<const PdfExParagraph> PdfViewPagePainter::_cachedParagraph(const CanvasTextInfo& text,
                                                                          const Frame& frame) {
  const CanvasTextInfo::Fields& fields = text.fields;
  // Only the width shapes the lines; the height merely clips the text in drawTextBox.
  return PdfExTextCache::instance().getParagraph(fields.id, frame.invertCanvasColors, fields.characters, fields.version,
                                                 fields.size.width());
}

// Takes the paragraphs from the shared text cache, not from a snapshot, because the objects may
// come from elsewhere.
void PdfViewPagePainter::paintObjectList(QPainter& canvas, const CanvasDrawObjectList& objects,
                                         const Frame& frame) const {
  _paintObjectList(canvas, objects, frame, [&](const CanvasTextInfo& text) { return _cachedParagraph(text, frame); });
}

void PdfViewPagePainter::paintRegionObjects(QPainter& canvas, const QRectF& region, double scale,
                                            const CanvasDrawObjectList& objects, const Frame& frame) {
  const auto paragraphOf = [&](const CanvasTextInfo& text) { return _cachedParagraph(text, frame); };
  _paintObjectList(canvas, objects, frame, paragraphOf, [&](const BeautifiedHandwritingGlyphInfo& glyph) {
    // A glyph is laid out at the render's scale, in its pixels.
    canvas.save();
    // Undoes the render's scale and then shifts by the region's corner in pixels. At scale 2 with
    // a region at (10, 20), the glyph's pixel (6, 8) lands on the page point (13, 24).
    canvas.scale(1 / scale, 1 / scale);
    canvas.translate(region.topLeft() * scale);
    BeautifiedGlyphPainter::drawBeautifiedGlyph(canvas, glyph, scale, region.topLeft(), frame.invertCanvasColors,
                                                _regionGlyphParagraphs);
    canvas.restore();
  });
}

// Both arguments are taken by value, as the coroutine reads them after its caller may have moved
// on. Awaiting this before paintRegionObjects lets that call find the pictures in the cache.
QCoro::Task<void> PdfViewPagePainter::loadRegionPicturesAsync(CanvasDrawObjectList objects, QRectF region) {
  for (const auto& object : objects) {
    const auto* picture = dynamic_cast<const CanvasPictureInfo*>(object.get());
    if (!picture || picture->fields.imagePath.isEmpty()) continue;
    const QRectF bounds = rotatedBounds(picture->fields.center, picture->fields.size, picture->fields.radian);
    if (!bounds.intersects(region)) continue;
    QCoro::Task<std::shared_ptr<const QImage>> loading =
        PdfExImageCache::instance().loadImageAsync(picture->fields.imagePath);
    // The image itself is not used: the await is there for the cache. Pictures load one after
    // another.
    co_await loading;
  }
}

// Null means that there is nothing to draw yet. _pictureArrived goes along with the request, so an
// image that comes later raises the picture revision and asks for a repaint.
std::shared_ptr<const QImage> PdfViewPagePainter::_pictureImage(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  return PdfExImageCache::instance().getImage(path, _loadablePictures.contains(path), false, _pictureArrived);
}

void PdfViewPagePainter::_paintObjectList(QPainter& canvas, const CanvasDrawObjectList& objects, const Frame& frame,
                                          const ParagraphOf& paragraphOf, const GlyphPainter& paintGlyph) const {
  // Strokes are collected and rendered together after the loop, so they lie above the other
  // objects wherever they stand in the list.
  std::vector<DrawPathInfo> strokes;
  for (const auto& object : objects) {
    if (const auto* picture = dynamic_cast<const CanvasPictureInfo*>(object.get())) {
      // A picture without an image yet is left out of this frame.
      if (const auto image = _pictureImage(picture->fields.imagePath)) drawPictureBox(canvas, picture->fields, *image);
    } else if (const auto* text = dynamic_cast<const CanvasTextInfo*>(object.get())) {
      drawTextBox(canvas, text->fields, *paragraphOf(*text));
    } else if (const auto* glyph = dynamic_cast<const BeautifiedHandwritingGlyphInfo*>(object.get())) {
      // Glyphs are drawn only for callers that hand over a painter for them.
      if (paintGlyph) paintGlyph(*glyph);
    } else if (const auto* stroke = dynamic_cast<const DrawPathInfo*>(object.get())) {
      if (!frame.invertCanvasColors) {
        strokes.push_back(*stroke);
        continue;
      }
      DrawPathInfo::Fields fields = stroke->fields();
      fields.color = CanvasNightMode::invertCanvasColor(fields.color, true);
      strokes.emplace_back(std::move(fields));
    }
  }
  if (strokes.empty()) return;
  StrokeRenderOptions options;
  options.cacheStableStrokeBatch = false;
  options.darkMode = frame.darkMode;
  StrokeRenderer().renderStrokes(canvas, strokes, options);
}

// A worker lays the paragraphs of its own copy of the texts: those of the
// shared cache are laid and painted on the UI thread.
PdfViewObjectImage::Drawing PdfViewPagePainter::_detachedObjectDrawing(const CanvasDrawObjectList& objects,
                                                                       const Frame& frame) const {
  struct DetachedPicture {
    CanvasPictureInfo::Fields fields;
    std::shared_ptr<const QImage> image;
  };
  using DetachedObject = std::variant<DetachedPicture, CanvasTextInfo::Fields>;
  auto detached = std::make_shared<std::vector<DetachedObject>>();
  detached->reserve(objects.size());
  for (const auto& object : objects) {
    if (const auto* picture = dynamic_cast<const CanvasPictureInfo*>(object.get())) {
      // The image is fetched here on the UI thread and shared with the worker. A missing one is
      // left out; its arrival raises the picture revision and so leads to another laying.
      if (auto image = _pictureImage(picture->fields.imagePath)) detached->push_back(DetachedPicture{picture->fields, std::move(image)});
    } else if (const auto* text = dynamic_cast<const CanvasTextInfo*>(object.get())) {
      detached->push_back(text->fields);
    }
  }
  // Captures no reference to the painter or the frame, so it can outlive both. Copies of the
  // drawing share the one const list.
  return [detached = std::shared_ptr<const std::vector<DetachedObject>>(std::move(detached)),
          inverted = frame.invertCanvasColors](QPainter& canvas) {
    for (const DetachedObject& object : *detached) {
      if (const auto* picture = std::get_if<DetachedPicture>(&object)) {
        drawPictureBox(canvas, picture->fields, *picture->image);
      } else {
        const auto& text = std::get<CanvasTextInfo::Fields>(object);
        // Laid anew for each text on each run, which keeps the shared cache out of the worker.
        drawTextBox(canvas, text, PdfExParagraph(text.characters, text.size.width(), inverted));
      }
    }
  };
}

// A given shown list takes the place of the stored tapes; an empty one paints nothing.
void PdfViewPagePainter::paintTapes(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber,
                                    const Frame& frame, const std::vector<Tape>* shown) const {
  if (!_sources.tapes) return;
  const std::vector<Tape> tapes = shown ? *shown : _sources.tapes->getDocumentTapes(_filePathName);
  if (tapes.empty()) return;
  const QPointF origin = _contentOrigin(pageRect, position, frame);
  for (const std::optional<QString>& layer : paintedLayers(_sources.layers.get(), _filePathName)) {
    std::vector<Tape> onPage;
    for (const Tape& tape : tapes)
      if (onLayer(tape.layerId, layer) && tape.pageNumber == pageNumber && !_sources.tapes->isUnVisible(tape.id))
        onPage.push_back(tape);
    sortByUpdate(onPage, [](const Tape& tape) -> const QDateTime& { return tape.lastUpdateTime; });
    for (const Tape& tape : onPage) {
      // The path is already in document coordinates, so the canvas is not translated as in
      // paintObjects. The tape's width is stored in millimetres and converted to points.
      const auto path =
          TapePaintHelper::createTapePath(origin + tape.start, origin + tape.end, tape.width * pointsPerMillimetre);
      if (!path) continue;
      // A tape with isVisual set covers what is below it; any other shows as an outline only.
      if (tape.isVisual) {
        const auto space = tape.coordinateSpace == EPositionType::canvas ? TapePatternCoordinateSpace::canvasMillimeter
                                                                         : TapePatternCoordinateSpace::pdfPoint;
        TapePaintHelper::drawCoveredTapeStyle(canvas, *path, QColor::fromRgba(tape.color), space, tape.style);
      } else {
        canvas.save();
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(QColor::fromRgba(0xFF448AFF), 1.0));
        canvas.drawPath(*path);
        canvas.restore();
      }
    }
  }
}

void PdfViewPagePainter::paintHyperLinks(QPainter& canvas, const QRectF& pageRect, int position, int pageNumber,
                                         const Frame& frame) const {
  if (!_sources.links) return;
  const auto links = _sources.links->getHyperLinks(_filePathName);
  if (!links.empty()) HyperLinkMarkPainter::paint(canvas, links, pageNumber, _contentOrigin(pageRect, position, frame));
}

// For each picture path in view, the size it needs on the screen. A page without records in view
// adds nothing, and without an ordered page list the result is empty.
std::map<QString, QSizeF> PdfViewPagePainter::visiblePictureSizes(const Frame& frame) {
  std::map<QString, QSizeF> sizes;
  const auto& pages = frame.layout->orderedPages;
  if (!pages) return sizes;
  for (std::size_t i = 0; i < frame.layout->pageRects.size() && i < pages->size(); ++i) {
    const QRectF& rect = frame.layout->pageRects[i];
    if (!rect.intersects(frame.visibleDocumentRect)) continue;
    const int position = static_cast<int>(i) + 1;
    const QPointF origin = _contentOrigin(rect, position, frame);
    // The position found the page in the layout; its records lie under the stored number, which
    // can differ.
    PageSnapshot& snapshot = _snapshot(storedPageNumberOf(*(*pages)[i]));
    // Built when first asked for and dropped with the snapshot, so it needs no updating. Its boxes
    // are those of pageObjectBounds, in page units, hence the query below is shifted by the
    // origin.
    if (!snapshot.objectIndex) {
      snapshot.objectIndex.emplace();
      for (const auto& object : snapshot.drawObjects)
        snapshot.objectIndex->upsert(object->id(), pageObjectBounds(*object), object);
    }
    for (const auto& object : snapshot.objectIndex->query(rect.intersected(frame.visibleDocumentRect).translated(-origin))) {
      const auto* picture = dynamic_cast<const CanvasPictureInfo*>(object.get());
      if (!picture || picture->fields.imagePath.isEmpty()) continue;
      const QSizeF size = picture->fields.size * frame.displayScale;
      QSizeF& known = sizes[picture->fields.imagePath];
      // Takes the larger of each side on its own: a picture shown at 200 by 50 and at 100 by 80
      // asks for 200 by 80. A new entry starts as an invalid size of -1 by -1, which any real size
      // replaces.
      known = known.expandedTo(size);
    }
  }
  return sizes;
}

// Only the revision is raised. All snapshots are dropped at the next use, but pages whose stroke
// list stayed the same take up their gathered strokes again.
void PdfViewPagePainter::onStrokeChange(const DrawPathChageInfo& change) {
  if (change.filePathName == _filePathName) ++_strokeEditRevision;
}

void PdfViewPagePainter::setInteractionActive(bool active) {
  _interactionActive = active;
  // The objects' images are not told here, as paintObjects hands them the flag on each paint.
  for (auto& [page, ink] : _inks) ink.image->setInteractionActive(active);
}
