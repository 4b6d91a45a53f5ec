#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "folira/canvas_text_editor/canvas_draw_object_info.h"

#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QString>

// A typeset glyph of beautified handwriting as a draw object: its text in
// its font, size and colour, left-aligned and centred vertically in its box,
// the box centred on its offset and rotated.
class BeautifiedHandwritingGlyphInfo final : public CanvasDrawObjectInfo {
 public:
  struct Fields {
    QString id;
    // The glyph's last update in milliseconds since the epoch.
    qint64 version = 0;
    QString text;
    QString fontFamily;
    double fontSize = 0;
    QRgb color = 0;
    QSizeF size;
    QPointF offset;
    double radian = 0;
  };

  explicit BeautifiedHandwritingGlyphInfo(Fields fields) : fields(std::move(fields)) {}
  static Fields fieldsOf(const BeautifiedHandwritingGlyph& glyph) {
    return {.id = glyph.id, .version = glyph.lastUpdateTime.toMSecsSinceEpoch(), .text = glyph.text,
            .fontFamily = glyph.fontFamily, .fontSize = glyph.fontSize, .color = glyph.color,
            .size = {glyph.width, glyph.height}, .offset = {glyph.offsetX, glyph.offsetY}, .radian = glyph.radian};
  }
  const QString& id() const override { return fields.id; }
  qint64 version() const override { return fields.version; }

  Fields fields;
};
