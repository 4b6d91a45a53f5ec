/*
 * Derives rectangles and heights for a card canvas from its items. The auto-fit height starts at
 * minimumHeight and only grows, pushed down by the bottom edge of each item that counts; strokes
 * get theirs from drawPathBounds.
 */
#include "utils/card_canvas_render_bounds.h"

#include "utils/stroke_bounds.h"

#include <algorithm>

QRectF CardCanvasRenderBounds::resolveVisibleRect(const DocCardContent& content, std::optional<double> fallbackWidth) {
  return QRectF(QPointF(0, 0), resolveCardCanvasContentSize(content, fallbackWidth));
}

QRectF CardCanvasRenderBounds::drawPathBounds(const DrawPath& stroke) {
  if (stroke.strokeAlgorithmVersion >= 1) return strokeBounds(stroke);
  // Older strokes only know their stored box, grown by their width.
  const double width = stroke.width > 0 ? stroke.width : 1;
  const double height = stroke.height > 0 ? stroke.height : 1;
  // The box grows by at least 16 on each side: one at (10, 10) of 0 by 5 with stroke width 2
  // counts as 1 by 5 and spans (-6, -6) to (27, 31).
  const double grow = std::max(stroke.baseStrokeWidth, 16.0);
  return QRectF(stroke.offsetXOfPage, stroke.offsetYOfPage, width, height).adjusted(-grow, -grow, grow, grow);
}

QSizeF CardCanvasRenderBounds::resolveAutoFitSize(QSizeF current, const std::vector<TextOrPictureInfo>& objects,
                                                  const std::vector<std::shared_ptr<DrawPath>>& strokes,
                                                  const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                                  const std::vector<Tape>& tapes) {
  double height = minimumHeight;
  const auto reach = [&height](double bottom) {
    if (bottom > 0) height = std::max(height, bottom);
  };
  for (const auto& stroke : strokes)
    if (stroke && stroke->visable && stroke->positionType == EPositionType::canvas) reach(drawPathBounds(*stroke).bottom());
  // offsetY is taken as the vertical centre, so half the height leads to the bottom edge.
  for (const TextOrPictureInfo& object : objects)
    if (object.positionType == EPositionType::canvas) reach(object.offsetY + object.height / 2);
  // Ends at y 50 and 60 with width 8 reach 60 + 4 = 64.
  for (const Tape& tape : tapes) reach(std::max(tape.start.y(), tape.end.y()) + tape.width / 2);
  for (const BeautifiedHandwritingGlyph& glyph : glyphs)
    if (glyph.isVisible && glyph.positionType == EPositionType::canvas) reach(glyph.offsetY + glyph.height / 2);
  return {current.width(), height};
}
