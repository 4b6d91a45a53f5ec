#include "folira/widgets/paint_box_shadow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {

// The sigma a blur radius stands for, as box shadows define it.
double sigmaOf(double blurRadius) { return blurRadius * 0.57735 + 0.5; }

// The parts of an area outside the covered rectangle: above, below, left
// and right of it.
void fillOutside(QPainter& painter, const QRectF& area, const QRectF& covered, const QColor& color) {
  const QRectF hidden = area & covered;
  if (hidden.isEmpty()) {
    painter.fillRect(area, color);
    return;
  }
  const QRectF strips[] = {QRectF(area.topLeft(), QPointF(area.right(), hidden.top())),
                           QRectF(QPointF(area.left(), hidden.bottom()), area.bottomRight()),
                           QRectF(QPointF(area.left(), hidden.top()), hidden.bottomLeft()),
                           QRectF(hidden.topRight(), QPointF(area.right(), hidden.bottom()))};
  for (const QRectF& strip : strips)
    if (strip.width() > 0 && strip.height() > 0) painter.fillRect(strip, color);
}

}  // namespace

void paintBoxShadow(QPainter& painter, const QRectF& box, const QColor& color, double blurRadius,
                    const QRectF& covered) {
  if (blurRadius <= 0) {
    fillOutside(painter, box, covered, color);
    return;
  }
  const double sigma = std::min({sigmaOf(blurRadius), box.width() / 2, box.height() / 2});
  const double band = 2 * sigma;
  const QRectF core = box.adjusted(sigma, sigma, -sigma, -sigma);
  QColor clear = color;
  clear.setAlpha(0);
  fillOutside(painter, core, covered, color);
  const auto edge = [&](const QRectF& area, QPointF from, QPointF to) {
    QLinearGradient fade(from, to);
    fade.setColorAt(0, color);
    fade.setColorAt(1, clear);
    painter.fillRect(area, fade);
  };
  edge(QRectF(core.left(), core.top() - band, core.width(), band), core.topLeft(), core.topLeft() - QPointF(0, band));
  edge(QRectF(core.left(), core.bottom(), core.width(), band), core.bottomLeft(),
       core.bottomLeft() + QPointF(0, band));
  edge(QRectF(core.left() - band, core.top(), band, core.height()), core.topLeft(), core.topLeft() - QPointF(band, 0));
  edge(QRectF(core.right(), core.top(), band, core.height()), core.topRight(), core.topRight() + QPointF(band, 0));
  const auto corner = [&](QPointF centre, QPointF outward) {
    QRadialGradient fade(centre, band);
    fade.setColorAt(0, color);
    fade.setColorAt(1, clear);
    painter.fillRect(QRectF(centre, centre + outward * band).normalized(), fade);
  };
  corner(core.topLeft(), {-1, -1});
  corner(core.topRight(), {1, -1});
  corner(core.bottomLeft(), {-1, 1});
  corner(core.bottomRight(), {1, 1});
}
