// What a canvas shows besides strokes and tapes: text boxes, pictures,
// typeset glyphs and the highlights of rectangles cut into cards.
#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_object_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "folira/widgets/extract_highlight_painter.h"
#include "base/registered_controller.h"
#include "pages/study/canvas/canvas_content_painter.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "utils/beautified_handwriting_paragraph_cache.h"
#include "utils/canvas_night_mode.h"
#include "utils/pdf_ex_image_cache.h"

#include <QPainter>

#include <algorithm>

namespace {

// Slack in canvas units. The object query widens the visible area by it and the glyph test widens
// each box by it, so something lying up to 24 units outside the view is still painted.
constexpr double kObjectMargin = 24;
constexpr double kHighlightMargin = 12;

// Records and visibility tests use canvas coordinates, while the view matrix works on scene
// coordinates. Adding kScene goes from canvas to scene, subtracting it goes back.
const QPointF kScene(InfiniteCanvasController::sceneOffset, InfiniteCanvasController::sceneOffset);

}  // namespace

// Without a layer controller every layer counts as visible.
bool InfiniteCanvasView::_isOnVisibleLayer(const QString& layerId) const {
  return !_layerController || _layerController->isLayerVisible(layerId);
}

TextOrPictureExList InfiniteCanvasView::_buildPainterBaseDrawObjects(const QRectF& visible) const {
  if (!_drawObjectController) return {};
  TextOrPictureExList objects = _drawObjectController->queryCanvasObjects(
      _params.filePathName, visible.adjusted(-kObjectMargin, -kObjectMargin, kObjectMargin, kObjectMargin));
  std::erase_if(objects, [&](const auto& object) {
    return !object->isVisable || !_isOnVisibleLayer(object->textOrPictureInfo.layerId);
  });
  // Older first, so the newest lies on top.
  std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
    // The sort is stable, so objects with equal update times keep the order the query gave them.
    return a->textOrPictureInfo.lastUpdateTime < b->textOrPictureInfo.lastUpdateTime;
  });
  return objects;
}

// Returns the glyphs of the whole canvas, not just those in view; _paintGlyphs leaves out the ones
// off screen.
std::vector<BeautifiedHandwritingGlyph> InfiniteCanvasView::_buildPainterBaseGlyphs() const {
  const auto store = registeredController<BeautifiedHandwritingController>();
  if (!store) return {};
  std::vector<BeautifiedHandwritingGlyph> glyphs = store->getDocumentGlyphs(_params.filePathName);
  std::erase_if(glyphs, [&](const BeautifiedHandwritingGlyph& glyph) {
    return glyph.positionType != EPositionType::canvas || !glyph.isVisible || !_isOnVisibleLayer(glyph.layerId);
  });
  return glyphs;
}

std::vector<InfiniteCanvasView::_CanvasExtractHighlight> InfiniteCanvasView::_buildCanvasExtractHighlights() const {
  if (!_params.enableCanvasExtract || !_cardController) return {};
  const auto selected = _resolveSelectedCanvasExtract();
  std::vector<_CanvasExtractHighlight> highlights;
  for (const auto& [id, entry] : _cardController->contentMap()) {
    const DocCardContent& content = entry->content;
    // The selected extract comes from _buildSelectedCanvasExtractHighlight instead. Listed here
    // too, it would be painted twice, and would also stay at its old place while a corner is
    // dragged.
    if (!_isCanvasRectExtractContent(content) || (selected && selected->content == entry)) continue;
    // The rectangle is dereferenced without a check, so the test above must let through only
    // contents that yield one.
    highlights.push_back({*PdfCardControllerImpl::getCanvasRectExtractRect(content), QColor::fromRgba(content.color),
                          content.extractDisplayStyle.value_or(EExtractDisplayStyle::border)});
  }
  return highlights;
}

// While a corner is dragged the selected extract shows where it will be.
std::vector<InfiniteCanvasView::_CanvasExtractHighlight> InfiniteCanvasView::_buildSelectedCanvasExtractHighlight()
    const {
  const auto selected = _resolveSelectedCanvasExtract();
  if (!selected) return {};
  const DocCardContent& content = selected->content->content;
  return {{_editingExtractRect.value_or(selected->rect), QColor::fromRgba(content.color),
           content.extractDisplayStyle.value_or(EExtractDisplayStyle::border)}};
}

// Pictures are decoded at the size they take on screen, and those on screen
// are kept from eviction.
void InfiniteCanvasView::_updateVisibleImages(const TextOrPictureExList& objects, double devicePixelRatio) {
  // The window's rectangle goes back through the view matrix into scene coordinates, then into the
  // canvas coordinates that the object bounds use.
  const QRectF viewport = viewMatrix().inverted().mapRect(QRectF(QPointF(), QSizeF(size()))).translated(-kScene);
  // Device pixels per canvas unit. At zoom 2, a pixel ratio of 1.5 and an outer scale of 1 this is
  // 3, so a picture of 100 by 50 units asks for 300 by 150 pixels.
  const double s = InfiniteCanvasController::zoomOf(viewMatrix()) * devicePixelRatio * _params.outerScale;
  std::map<QString, QSizeF> sizes;
  for (const auto& object : objects) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    if (record.type != EDrawType::picture) continue;
    // No margin here, unlike in the object query: a picture just outside the window may still be
    // painted, but is not counted as visible.
    if (!_canvasRectMayVisible(DrawObjectController::canvasObjectBounds(record), viewport, 0)) continue;
    const QString path = _picturePathOf(record);
    if (path.isEmpty()) continue;
    QSizeF& wanted = sizes[path];
    // Several records may show the same file, so the larger width and the larger height win: 300
    // by 100 and 200 by 150 give 300 by 150. A new entry starts as an invalid size of -1 by -1,
    // which any real size replaces.
    wanted = wanted.expandedTo(QSizeF(record.width * s, record.height * s));
  }
  // Rebuilt on every call, so pictures that left the window drop out. _paintDrawObjects reads this
  // set, which is why the stable layer calls this method before it paints any object.
  _visiblePicturePaths.clear();
  for (const auto& [path, wanted] : sizes) _visiblePicturePaths.insert(path);
  PdfExImageCache::instance().updateVisibleImages(this, sizes, _imageLoaded);
}

// An empty string stands for both a missing folder and a path that does not resolve; callers take
// it as no picture to load or paint.
QString InfiniteCanvasView::_picturePathOf(const TextOrPictureInfo& record) const {
  if (!_studySetFolder) return {};
  return record.resolvePicturePath(*_studySetFolder).value_or(QString());
}

// Paints in list order, so later objects cover earlier ones. It runs once for the unselected
// objects and again, from _paintSelection, for the working copies of the selected ones.
void InfiniteCanvasView::_paintDrawObjects(QPainter& painter, const TextOrPictureExList& objects) {
  // Only text boxes receive this flag; pictures are painted without it.
  const bool invert = CanvasNightMode::shouldInvertCanvasContent(*this);
  for (const auto& object : objects) {
    const TextOrPictureInfo& record = object->textOrPictureInfo;
    if (record.type != EDrawType::picture) {
      // The hash passed along is built from the object's version and its update time in
      // milliseconds, so it follows a change of either.
      CanvasContentPainter::paintTextBox(
          painter, record, qHashMulti(0, object->version, record.lastUpdateTime.toMSecsSinceEpoch()), invert, kScene);
      continue;
    }
    const QString path = _picturePathOf(record);
    // A picture not decoded yet leaves a gap until it is in.
    const auto image = path.isEmpty() ? nullptr
                                      : PdfExImageCache::instance().getImage(
                                            path, true, _visiblePicturePaths.contains(path), _imageLoaded);
    if (image) CanvasContentPainter::paintPicture(painter, record, *image, true, kScene);
  }
}

void InfiniteCanvasView::_paintGlyphs(QPainter& painter, const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                      const QRectF& visible) {
  const bool invert = CanvasNightMode::shouldInvertCanvasContent(*this);
  for (const BeautifiedHandwritingGlyph& glyph : glyphs) {
    // A glyph's offset is its centre, not its corner: offset 100, 50 with size 40 by 20 spans 80
    // to 120 across and 40 to 60 down.
    const QRectF box(glyph.offsetX - glyph.width / 2, glyph.offsetY - glyph.height / 2, glyph.width, glyph.height);
    if (_canvasRectMayVisible(box, visible, kObjectMargin))
      CanvasContentPainter::paintGlyph(painter, glyph, invert, *_glyphParagraphCache, kScene);
  }
}

// Called twice for the stable layer: first for the unselected extracts, beneath text, pictures and
// strokes, then with selected set, above the tapes.
void InfiniteCanvasView::_paintExtractHighlights(QPainter& painter,
                                                 const std::vector<_CanvasExtractHighlight>& highlights,
                                                 bool selected, const QRectF& visible) {
  const bool dark = CanvasNightMode::isDarkMode(*this);
  for (const _CanvasExtractHighlight& highlight : highlights) {
    // The test compares canvas coordinates with canvas coordinates; the rectangle is shifted into
    // the scene only for drawing.
    if (!_canvasRectMayVisible(highlight.rect, visible, kHighlightMargin)) continue;
    ExtractHighlightPainter::drawRectHighlight(painter, highlight.rect.translated(kScene), highlight.color,
                                               highlight.style, std::nullopt, dark, selected,
                                               selected ? 1.5 : 1.25);
  }
}
