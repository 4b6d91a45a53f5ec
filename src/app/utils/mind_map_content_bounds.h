#pragma once

#include "models/text_or_picture_ex.h"
#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "database/models/mind_map_background_board.h"
#include "database/models/mind_map_free_text.h"
#include "database/models/tape.h"

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

// The rectangle that holds everything drawn on a mind map; none when
// nothing finite and not empty is on it.
class MindMapContentBounds {
 public:
  struct Content {
    std::vector<std::shared_ptr<MindMapBackgroundBoard>> boards;
    TextOrPictureExList drawObjects;
    DrawPathList drawPaths;
    std::vector<std::shared_ptr<MindMapFreeText>> freeTexts;
    std::vector<BeautifiedHandwritingGlyph> glyphs;
    std::vector<QRectF> nodeRects;
    std::vector<Tape> tapes;
  };

  static std::optional<QRectF> resolve(const Content& content);
  static QRectF _drawPathBounds(const DrawPath& stroke);
  static QRectF _rotatedRectBounds(const QRectF& box, double radian);
};
