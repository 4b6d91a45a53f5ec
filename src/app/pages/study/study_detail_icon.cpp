/*
 * Draws the workspace icons as vector strokes and hands them out as cached QIcons. A request to
 * studyDetailIcon looks up the icon, colour and size; on a miss drawnLineIcon prepares a painter
 * scaled to the 24-unit grid at two pixel densities and drawIcon strokes the shape on it. Callers
 * with shapes of their own can use drawnLineIcon directly, which does not cache.
 */
#include "pages/study/study_detail_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <tuple>

namespace {

// Drawn on a 24 x 24 grid.
void drawIcon(QPainter& p, StudyDetailIcon icon) {
  // The painter arrives with pen, scale and an empty brush already set, so shapes are outlines
  // unless a case sets a brush. An icon added to the enum without a case here would come out
  // blank.
  switch (icon) {
    case StudyDetailIcon::home:
      p.drawPolyline(QPolygonF({{3, 11}, {12, 3}, {21, 11}}));
      p.drawRect(QRectF(6, 10, 12, 10));
      break;
    case StudyDetailIcon::eye:
    case StudyDetailIcon::eyeOff: {
      QPainterPath eye;
      eye.moveTo(2, 12);
      // A quadratic curve goes only halfway to its control point: with ends at y 12 and the
      // control at y 2, the lid peaks at y 7. The lower lid mirrors it at y 17.
      eye.quadTo(12, 2, 22, 12);
      eye.quadTo(12, 22, 2, 12);
      p.drawPath(eye);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      if (icon == StudyDetailIcon::eyeOff) p.drawLine(QPointF(4, 20), QPointF(20, 4));
      break;
    }
    case StudyDetailIcon::lock:
    case StudyDetailIcon::unlock:
      p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
      if (icon == StudyDetailIcon::lock) {
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise,
        // so 0 to 180 * 16 is the upper half of the ellipse. Its ends are at y 10, just above the
        // body.
        p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
      } else {
        // The same shackle moved 5 to the right and 1 up, so that one leg hangs free beside the
        // body.
        p.drawArc(QRectF(13, 3, 8, 12), 0, 180 * 16);
      }
      break;
    case StudyDetailIcon::more:
      // The dots need no fill: the pen reaches 0.9 inward from a radius of 1.2 and leaves a hole
      // of only 0.3.
      for (double x : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(x, 12), 1.2, 1.2);
      break;
    case StudyDetailIcon::layers:
      p.drawPolygon(QPolygonF({{12, 3}, {21, 8}, {12, 13}, {3, 8}}));
      p.drawPolyline(QPolygonF({{3, 12}, {12, 17}, {21, 12}}));
      p.drawPolyline(QPolygonF({{3, 16}, {12, 21}, {21, 16}}));
      break;
    case StudyDetailIcon::plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case StudyDetailIcon::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case StudyDetailIcon::dragHandle:
      for (double y : {7.0, 12.0, 17.0}) {
        for (double x : {9.0, 15.0}) p.drawEllipse(QPointF(x, y), 1, 1);
      }
      break;
    case StudyDetailIcon::pen:
      p.drawPolygon(QPolygonF({{4, 20}, {5, 15}, {16, 4}, {20, 8}, {9, 19}}));
      break;
    case StudyDetailIcon::hand:
      p.drawRoundedRect(QRectF(7, 10, 11, 11), 3, 3);
      p.drawLine(QPointF(10, 10), QPointF(10, 3));
      break;
    case StudyDetailIcon::search:
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.drawLine(QPointF(15, 15), QPointF(21, 21));
      break;
    case StudyDetailIcon::addDocument:
      p.drawPolygon(QPolygonF({{5, 3}, {14, 3}, {19, 8}, {19, 21}, {5, 21}}));
      p.drawLine(QPointF(12, 10), QPointF(12, 17));
      p.drawLine(QPointF(8.5, 13.5), QPointF(15.5, 13.5));
      break;
    case StudyDetailIcon::arrowDown:
      p.drawPolyline(QPolygonF({{7, 10}, {12, 15}, {17, 10}}));
      break;
    case StudyDetailIcon::play:
      p.drawPolygon(QPolygonF({{8, 5}, {19, 12}, {8, 19}}));
      break;
    case StudyDetailIcon::pause:
      p.drawLine(QPointF(9, 6), QPointF(9, 18));
      p.drawLine(QPointF(15, 6), QPointF(15, 18));
      break;
    case StudyDetailIcon::refresh:
      // Starts at 30 degrees and sweeps 300, which leaves a gap of 60 degrees on the right where
      // the arrow head sits.
      p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 300 * 16);
      p.drawPolyline(QPolygonF({{19, 4}, {19, 9}, {14, 9}}));
      break;
    case StudyDetailIcon::timer:
      p.drawEllipse(QPointF(12, 13), 8, 8);
      p.drawPolyline(QPolygonF({{12, 9}, {12, 13}, {15, 15}}));
      break;
    case StudyDetailIcon::upload:
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      p.drawPolyline(QPolygonF({{7, 9}, {12, 4}, {17, 9}}));
      p.drawPolyline(QPolygonF({{4, 15}, {4, 20}, {20, 20}, {20, 15}}));
      break;
    case StudyDetailIcon::tree:
      p.drawRoundedRect(QRectF(3, 9, 6, 6), 1.5, 1.5);
      p.drawRoundedRect(QRectF(15, 3, 6, 6), 1.5, 1.5);
      p.drawRoundedRect(QRectF(15, 15, 6, 6), 1.5, 1.5);
      // The trunk leaves the left box at its right edge, x 9, and the branches split at x 12 to
      // meet the other boxes at x 15.
      p.drawPolyline(QPolygonF({{9, 12}, {12, 12}, {12, 6}, {15, 6}}));
      p.drawPolyline(QPolygonF({{12, 12}, {12, 18}, {15, 18}}));
      break;
    case StudyDetailIcon::magicWand:
      p.drawLine(QPointF(4, 20), QPointF(15, 9));
      p.drawLine(QPointF(15, 4), QPointF(15, 6.5));
      p.drawLine(QPointF(20, 9), QPointF(17.5, 9));
      p.drawLine(QPointF(18.5, 5.5), QPointF(17, 7));
      p.drawLine(QPointF(11, 5.5), QPointF(12.5, 7));
      p.drawLine(QPointF(18.5, 12.5), QPointF(17, 11));
      break;
    case StudyDetailIcon::palette: {
      // Its outline, a thumb hole and three paint dots.
      QPainterPath outline;
      outline.moveTo(12, 3);
      outline.cubicTo(6.5, 3, 3, 7, 3, 12);
      outline.cubicTo(3, 17, 7, 21, 12, 21);
      outline.cubicTo(13.5, 21, 14, 20, 14, 19);
      outline.cubicTo(14, 17.5, 13, 17, 13, 16);
      outline.cubicTo(13, 14.8, 14, 14, 15.2, 14);
      outline.lineTo(17, 14);
      outline.cubicTo(19.5, 14, 21, 12.5, 21, 10.5);
      outline.cubicTo(21, 6.4, 17, 3, 12, 3);
      p.drawPath(outline);
      // Set only after the outline is stroked, so that just the dots are filled. The brush does
      // not carry over to other icons, since drawnLineIcon makes a new painter for each pixmap.
      p.setBrush(p.pen().color());
      for (const QPointF dot : {QPointF(7.5, 11), QPointF(10, 7), QPointF(15, 7.5)}) p.drawEllipse(dot, 1, 1);
      break;
    }
    case StudyDetailIcon::textFields:
      // A large T beside a small one.
      p.drawLine(QPointF(3, 5), QPointF(15, 5));
      p.drawLine(QPointF(9, 5), QPointF(9, 19));
      p.drawLine(QPointF(14, 11), QPointF(21, 11));
      p.drawLine(QPointF(17.5, 11), QPointF(17.5, 19));
      break;
    case StudyDetailIcon::deleteOutline:
      p.drawLine(QPointF(4, 6), QPointF(20, 6));
      p.drawPolyline(QPolygonF({{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}));
      p.drawPolygon(QPolygonF({{6, 6}, {7, 21}, {17, 21}, {18, 6}}));
      p.drawLine(QPointF(10, 10), QPointF(10, 17));
      p.drawLine(QPointF(14, 10), QPointF(14, 17));
      break;
  }
}

}  // namespace

QIcon drawnLineIcon(const QColor& color, int size, const std::function<void(QPainter&)>& draw) {
  QIcon result;
  // The callback runs once per density and should draw the same thing each time. A size of 24
  // gives pixmaps of 24 and 48 pixels.
  for (const qreal dpr : {1.0, 2.0}) {
    QPixmap pixmap(QSize(size, size) * dpr);
    // With the ratio set before the painter opens, the painter works in logical units, and the
    // scale below needs only the size and not the density.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it has to be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

QIcon studyDetailIcon(StudyDetailIcon icon, const QColor& color, int size) {
  // Lists draw the same few icons on every row; pixmaps live on the UI
  // thread only, so one cache there serves them all. It is never destroyed:
  // pixmaps must not outlive the application object.
  static auto* drawn = new std::map<std::tuple<int, QRgb, int>, QIcon>;
  // The colour counts with its alpha, so two opacities of one colour are separate entries. Entries
  // are not removed, so the map grows with each new combination of icon, colour and size.
  const std::tuple<int, QRgb, int> key{int(icon), color.rgba(), size};
  const auto found = drawn->find(key);
  if (found != drawn->end()) return found->second;
  return drawn->emplace(key, drawnLineIcon(color, size, [icon](QPainter& painter) { drawIcon(painter, icon); }))
      .first->second;
}
