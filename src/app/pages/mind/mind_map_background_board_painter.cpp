/*
 * Fills each board as a rounded rectangle in list order, so a later board covers whatever it
 * overlaps, including the outline and handles of an earlier selected one.
 */
#include "pages/mind/mind_map_background_board_painter.h"

#include <QPen>

namespace {

const QColor boardSelectionColor = QColor::fromRgba(0xFF2D5BFF);
constexpr double handleSide = 12;

}  // namespace

void MindMapBackgroundBoardPainter::paint(QPainter& canvas) const {
  for (const auto& board : _boards) {
    const QRectF r = board->rect();
    // A selected board leaves its outline pen and white brush set, so both are replaced before the
    // next fill.
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(board->fillColor));
    canvas.drawRoundedRect(r, cornerRadius, cornerRadius);
    if (!board->isSelected) continue;
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(boardSelectionColor, 2.0));
    canvas.drawRoundedRect(r, cornerRadius, cornerRadius);
    canvas.setPen(QPen(boardSelectionColor, 1.5));
    canvas.setBrush(Qt::white);
    for (const QPointF corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
      // Centred on the corner: at (100, 50) the handle spans (94, 44) to (106, 56).
      canvas.drawRoundedRect(QRectF(corner - QPointF(handleSide / 2, handleSide / 2), QSizeF(handleSide, handleSide)), 3, 3);
    }
  }
}
