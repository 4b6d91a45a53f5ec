#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/doc_card_content.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

// The bounds a card canvas is drawn in, and the height that just holds what
// is drawn on it; in the canvas's millimetres.
class CardCanvasRenderBounds {
 public:
  static constexpr double minimumHeight = 42.33333333333333;

  // (0, 0) to the stored size of the canvas content.
  static QRectF resolveVisibleRect(const DocCardContent& content, std::optional<double> fallbackWidth = std::nullopt);
  static QRectF drawPathBounds(const DrawPath& stroke);
  // The current width and the lowest bottom of the visible canvas items,
  // never below minimumHeight.
  static QSizeF resolveAutoFitSize(QSizeF current, const std::vector<TextOrPictureInfo>& objects,
                                   const std::vector<std::shared_ptr<DrawPath>>& strokes,
                                   const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                   const std::vector<Tape>& tapes);
};
