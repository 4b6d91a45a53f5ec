/*
 * Draws the toolbar's pictograms from plain lines and shapes on a 24 by 24 grid. The two public
 * functions wrap a drawing routine in a callback and pass it with the foreground colour and size
 * to drawnLineIcon, which makes the icon. The routines rely on the pen and brush they are given
 * and set a brush themselves just for the coloured tips, so a shape that changes the painter for
 * one part has to restore it before the next.
 */
#include "pages/study/document_tool_icon.h"

#include "pages/study/study_detail_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A pen body from the lower left to the upper right with its tip filled.
void drawPen(QPainter& p, const QColor& tip, double bodyWidth) {
  // bodyWidth is an offset along both axes, so the band looks wider by the root of two. For 4,
  // half is 2 and the corners are (5,15), (15,5), (19,9) and (9,19), about 5.7 across.
  const double half = bodyWidth / 2;
  p.drawPolygon(QPolygonF({{7 - half, 17 - half}, {17 - half, 7 - half}, {17 + half, 7 + half}, {7 + half, 17 + half}}));
  p.save();
  p.setBrush(tip);
  // The triangle shares the body's lower edge and ends at (4,20) for every width, so a wider pen
  // gets a blunter tip.
  p.drawPolygon(QPolygonF({{7 - half, 17 - half}, {7 + half, 17 + half}, {4, 20}}));
  p.restore();
}

void drawMagnifier(QPainter& p, bool plus) {
  p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
  p.drawLine(QPointF(15.5, 15.5), QPointF(20.5, 20.5));
  p.drawLine(QPointF(7.5, 10.5), QPointF(13.5, 10.5));
  // The horizontal bar alone is the minus; the second bar turns it into a plus.
  if (plus) p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 13.5));
}

void drawTool(QPainter& p, DocumentTool tool, const QColor& tip) {
  // There is no default label, so a compiler that warns about switches can name an enumerator that
  // was added without a case.
  switch (tool) {
    case DocumentTool::autoExtract:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
      p.drawLine(QPointF(8, 10), QPointF(16, 10));
      p.drawLine(QPointF(8, 14), QPointF(13, 14));
      break;
    case DocumentTool::pen:
      drawPen(p, tip, 4);
      break;
    case DocumentTool::ballPointPen:
      drawPen(p, tip, 2.6);
      break;
    case DocumentTool::marker:
      drawPen(p, tip, 6);
      break;
    case DocumentTool::eraser:
      p.drawPolygon(QPolygonF({{4, 15}, {13, 6}, {19, 12}, {12, 19}, {8, 19}}));
      p.drawLine(QPointF(8, 11), QPointF(14, 17));
      p.drawLine(QPointF(12, 19), QPointF(20, 19));
      break;
    case DocumentTool::text:
      p.drawLine(QPointF(5, 5), QPointF(19, 5));
      p.drawLine(QPointF(12, 5), QPointF(12, 20));
      break;
    case DocumentTool::picture:
      p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
      p.drawPolyline(QPolygonF({{5, 17}, {10, 11}, {14, 15}, {16, 13}, {20, 17}}));
      p.drawEllipse(QPointF(16, 9), 1.5, 1.5);
      break;
    case DocumentTool::lasso: {
      QPainterPath loop;
      loop.addEllipse(QRectF(3, 4, 18, 11));
      p.drawPath(loop);
      p.drawPolyline(QPolygonF({{8, 14.5}, {7, 18}, {9, 21}}));
      break;
    }
    case DocumentTool::tage:
      p.drawRoundedRect(QRectF(3, 8, 18, 8), 1.5, 1.5);
      p.drawLine(QPointF(8, 8), QPointF(8, 16));
      p.drawLine(QPointF(16, 8), QPointF(16, 16));
      break;
    case DocumentTool::laserPointer:
      p.drawLine(QPointF(5, 19), QPointF(14, 10));
      p.save();
      p.setBrush(tip);
      // Filled with the tool's colour inside save and restore, as the pen tips are.
      p.drawEllipse(QPointF(17, 7), 3, 3);
      p.restore();
      break;
    case DocumentTool::ruler:
      p.drawPolygon(QPolygonF({{3, 15}, {15, 3}, {21, 9}, {9, 21}}));
      // The ticks start on the upper left edge, where x + y is 18, and run inwards: step 0 goes
      // from (6,12) to (8,14), step 9 from (15,3) to (17,5).
      for (double step : {0.0, 3.0, 6.0, 9.0}) p.drawLine(QPointF(6 + step, 12 - step), QPointF(8 + step, 14 - step));
      break;
    case DocumentTool::screenshot:
      p.drawPolyline(QPolygonF({{4, 9}, {4, 4}, {9, 4}}));
      p.drawPolyline(QPolygonF({{15, 4}, {20, 4}, {20, 9}}));
      p.drawPolyline(QPolygonF({{20, 15}, {20, 20}, {15, 20}}));
      p.drawPolyline(QPolygonF({{9, 20}, {4, 20}, {4, 15}}));
      break;
    case DocumentTool::zoomIn:
      drawMagnifier(p, true);
      break;
    case DocumentTool::zoomOut:
      drawMagnifier(p, false);
      break;
    case DocumentTool::exPage:
    case DocumentTool::expandPage:
    case DocumentTool::camera:
      // These entries have no pictogram and leave the icon blank.
      break;
  }
}

void drawToolbarIcon(QPainter& p, DocumentToolbarIcon icon) {
  switch (icon) {
    case DocumentToolbarIcon::undo:
    case DocumentToolbarIcon::redo: {
      if (icon == DocumentToolbarIcon::redo) {
        // Move and flip together map x to 24 - x, so the arrow head at (6,10) lands at (18,10) and
        // undo's shape serves redo as well.
        p.translate(24, 0);
        p.scale(-1, 1);
      }
      QPainterPath arc;
      arc.moveTo(6, 10);
      arc.lineTo(14, 10);
      arc.cubicTo(21, 10, 21, 19, 14, 19);
      arc.lineTo(9, 19);
      p.drawPath(arc);
      p.drawPolyline(QPolygonF({{10, 6}, {6, 10}, {10, 14}}));
      break;
    }
    case DocumentToolbarIcon::previousPage:
      p.drawPolyline(QPolygonF({{15, 5}, {8, 12}, {15, 19}}));
      break;
    case DocumentToolbarIcon::nextPage:
      p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
      break;
    case DocumentToolbarIcon::grid:
      // Four lines each way over a span of 16 make three cells about 5.33 wide.
      for (double at : {4.0, 9.33, 14.67, 20.0}) {
        p.drawLine(QPointF(at, 4), QPointF(at, 20));
        p.drawLine(QPointF(4, at), QPointF(20, at));
      }
      break;
  }
}

}  // namespace

QIcon documentToolIcon(DocumentTool tool, const QColor& foreground, std::optional<QColor> toolColor, int size) {
  // Without a tool colour the tip takes the foreground and so matches the outline, including a
  // faded one.
  const QColor tip = toolColor.value_or(foreground);
  // The callback captures copies, so it does not depend on this call's arguments staying alive.
  return drawnLineIcon(foreground, size, [tool, tip](QPainter& painter) { drawTool(painter, tool, tip); });
}

QIcon documentToolbarIcon(DocumentToolbarIcon icon, const QColor& foreground, int size) {
  return drawnLineIcon(foreground, size, [icon](QPainter& painter) { drawToolbarIcon(painter, icon); });
}
