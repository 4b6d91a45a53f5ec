/*
 * Paints typeset handwriting glyphs in two ways. For pages, paintPage collects the glyphs from the
 * registered store, filters and orders them, and hands each to paintGlyph, which takes its
 * paragraph from the shared PdfExTextCache. For region renders, drawBeautifiedGlyph works in
 * scaled pixels with a paragraph cache supplied by the caller. Both move the canvas to the glyph's
 * centre and turn it before painting, so the text is placed relative to that centre.
 */
#include "pages/study/beautified_glyph_painter.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "pages/study/beautified_handwriting_glyph_info.h"
#include "base/registered_controller.h"
#include "pages/study/state_machine/lasso_hit_test.h"
#include "utils/beautified_handwriting_paragraph_cache.h"
#include "utils/canvas_night_mode.h"
#include "utils/pdf_ex_text_cache.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// The upright bounds of the rotated glyph, used to test it against the visible area. The offset is
// the box's centre, hence the half sizes; a glyph at (100, 50) sized 40 x 20 and not rotated gives
// 79..121 by 39..61, including the margin of one unit on each side.
QRectF turnedBox(const BeautifiedHandwritingGlyph& glyph) {
  const QRectF box(glyph.offsetX - glyph.width / 2, glyph.offsetY - glyph.height / 2, glyph.width, glyph.height);
  const LassoHitTest::Corners corners = LassoHitTest::rotatedRectCorners(box, glyph.radian);
  return QPolygonF(QList<QPointF>(corners.begin(), corners.end())).boundingRect().adjusted(-1, -1, 1, 1);
}

// The place of each shown layer, bottom first; none without a layer store,
// where one layer holds everything.
std::optional<std::map<QString, int>> shownLayerPlaces(const DocumentLayerController* layers,
                                                      const QString& filePathName) {
  if (!layers) return std::nullopt;
  std::map<QString, int> places;
  // Hidden layers take no number: with A shown, B hidden and C shown, A gets place 0 and C gets
  // place 1. A glyph on B then finds no entry, which is how paintPage drops it.
  for (const DocumentLayer& layer : layers->getLayersForPaint(filePathName))
    if (layer.isVisible) places.emplace(layer.id, int(places.size()));
  return places;
}

// The families to try when the glyph's own font lacks a character; the two named families have
// their own lists, and others fall back to NotoSansSC.
QStringList _resolveBeautifiedGlyphFontFallbacks(const QString& family) {
  if (family == QLatin1String("NotoSansSC")) return {QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei UI")};
  if (family == QLatin1String("LXGWWenKaiLite")) {
    return {QStringLiteral("NotoSansSC"), QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei UI")};
  }
  return {QStringLiteral("NotoSansSC")};
}

BeautifiedHandwritingParagraphCache::Paragraph _buildBeautifiedGlyphParagraph(
    const BeautifiedHandwritingGlyphInfo::Fields& glyph, QRgb color, double scale,
    BeautifiedHandwritingParagraphCache& cache) {
  const double fontSize = glyph.fontSize * scale;
  const double width = glyph.size.width() * scale;
  // The layout work sits in a callback, so the cache can run it when it has no matching paragraph.
  const auto build = [&] {
    const StyledCharacterList characters{
        StyledCharacter(glyph.text, TextStyle{.fontFamily = glyph.fontFamily, .fontSize = fontSize, .color = color})};
    return std::make_shared<const PdfExParagraph>(characters, width, false,
                                                  _resolveBeautifiedGlyphFontFallbacks(glyph.fontFamily));
  };
  return cache.getOrCreate(
      build, glyph.id + QLatin1Char('@') + QString::number(scale, 'f', 4),
      BeautifiedHandwritingParagraphCache::buildSignature(color, glyph.fontFamily, glyph.text, fontSize, width, scale));
}

}  // namespace

void BeautifiedGlyphPainter::paintGlyph(QPainter& canvas, const BeautifiedHandwritingGlyph& glyph, QPointF centre,
                                        bool invertCanvasColors) {
  const StyledCharacterList characters{
      StyledCharacter(glyph.text, TextStyle{.fontFamily = glyph.fontFamily, .fontSize = glyph.fontSize,
                                            .color = glyph.color})};
  // Keeps the layout width at 1 or more even for a glyph of zero width; the placement below still
  // uses the real width.
  const double width = std::max(glyph.width, 1.0);
  const auto paragraph = PdfExTextCache::instance().getParagraph(
      glyph.id, invertCanvasColors, characters, glyph.lastUpdateTime.toMSecsSinceEpoch(), width);
  canvas.save();
  canvas.translate(centre);
  // QPainter::rotate takes degrees while the glyph stores radians.
  canvas.rotate(glyph.radian * 180 / M_PI);
  // The origin is now the glyph's centre. For a box 40 high and a paragraph 30 high the top lies
  // at -20 + 5 = -15, which leaves 5 above and below. A paragraph taller than its box sticks out
  // equally at both ends.
  paragraph->paint(canvas, QPointF(-glyph.width / 2, -glyph.height / 2 + (glyph.height - paragraph->height()) / 2));
  canvas.restore();
}

void BeautifiedGlyphPainter::paintPage(QPainter& canvas, const QString& filePathName, qint64 pageNumber,
                                       const QRectF& visible, const DocumentLayerController* layers,
                                       bool invertCanvasColors) {
  const auto store = registeredController<BeautifiedHandwritingController>();
  if (!store) return;
  const auto places = shownLayerPlaces(layers, filePathName);
  // Gives -1 for a glyph whose layer is hidden or unknown. Without a layer store the result is 0
  // throughout, so no glyph is dropped for its layer and the sort below goes by time alone.
  const auto placeOf = [&](const BeautifiedHandwritingGlyph& glyph) {
    if (!places) return 0;
    const auto found = places->find(glyph.layerId);
    return found == places->end() ? -1 : found->second;
  };
  std::vector<BeautifiedHandwritingGlyph> shown;
  for (BeautifiedHandwritingGlyph& glyph : store->getPageGlyphs(filePathName, pageNumber))
    if (glyph.isVisible && glyph.positionType == EPositionType::pdfPage && placeOf(glyph) >= 0 &&
        turnedBox(glyph).intersects(visible))
      shown.push_back(std::move(glyph));
  // Later glyphs paint over earlier ones, so lower layers and older glyphs must come first. The
  // stable sort keeps the store's order for glyphs with the same layer and time.
  std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
    const int below = placeOf(a), above = placeOf(b);
    return below != above ? below < above : a.lastUpdateTime < b.lastUpdateTime;
  });
  for (const BeautifiedHandwritingGlyph& glyph : shown)
    paintGlyph(canvas, glyph, QPointF(glyph.offsetX, glyph.offsetY), invertCanvasColors);
}

void BeautifiedGlyphPainter::drawBeautifiedGlyph(QPainter& canvas, const BeautifiedHandwritingGlyphInfo& glyph,
                                                 double scale, QPointF originInDefault, bool invertCanvasColors,
                                                 BeautifiedHandwritingParagraphCache& cache) {
  const BeautifiedHandwritingGlyphInfo::Fields& fields = glyph.fields;
  // The colour is adapted before the paragraph is built and is part of the cache signature, so day
  // and night renders of one glyph do not share a signature when their colours differ.
  const QRgb color = CanvasNightMode::invertCanvasColor(QColor::fromRgba(fields.color), invertCanvasColors).rgba();
  const auto paragraph = _buildBeautifiedGlyphParagraph(fields, color, scale, cache);
  const QSizeF box = fields.size * scale;
  canvas.save();
  // Scaling is done on the numbers, not on the canvas, because the paragraph is already laid out
  // in pixels. With scale 2, an offset of (110, 60) and an origin of (100, 50), the centre lands
  // at pixel (20, 20).
  canvas.translate((fields.offset - originInDefault) * scale);
  canvas.rotate(fields.radian * 180 / M_PI);
  paragraph->paint(canvas, QPointF(-box.width() / 2, -box.height() / 2 + (box.height() - paragraph->height()) / 2));
  canvas.restore();
}
