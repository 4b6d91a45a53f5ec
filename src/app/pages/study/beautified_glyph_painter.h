#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

struct BeautifiedHandwritingGlyph;
class BeautifiedHandwritingGlyphInfo;
class BeautifiedHandwritingParagraphCache;
class DocumentLayerController;
class QPainter;

// Typeset glyphs of beautified handwriting as pages show them: the glyph's
// text in its font, size and colour, centred in its box and turned with it.
class BeautifiedGlyphPainter {
 public:
  // centre is the glyph's centre in the canvas's coordinates.
  static void paintGlyph(QPainter& canvas, const BeautifiedHandwritingGlyph& glyph, QPointF centre,
                         bool invertCanvasColors);
  // The shown glyphs placed on the page, from the glyph store registered
  // for the open study set (none without one): layer by layer, bottom
  // first, each layer's oldest first. The canvas is in page-content
  // coordinates; glyphs outside visible are passed over.
  static void paintPage(QPainter& canvas, const QString& filePathName, qint64 pageNumber, const QRectF& visible,
                        const DocumentLayerController* layers, bool invertCanvasColors);
  // A glyph of a region render, laid out at scale pixels per point: the
  // canvas is in the render's pixels, whose top-left corner lies at
  // originInDefault in page default coordinates. The paragraph comes from
  // the render's cache under the glyph and the scale.
  static void drawBeautifiedGlyph(QPainter& canvas, const BeautifiedHandwritingGlyphInfo& glyph, double scale,
                                  QPointF originInDefault, bool invertCanvasColors,
                                  BeautifiedHandwritingParagraphCache& cache);
};
