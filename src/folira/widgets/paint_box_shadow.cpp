#include "folira/widgets/paint_box_shadow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {

// The sigma a blur radius stands for, as box shadows define it.
double sigmaOf(double blurRadius) { return blurRadius * 0.57735 + 0.5; }

}  // namespace

void paintBoxShadow(QPainter& painter, const QRectF& box, const QColor& color, double blurRadius) {
  if (blurRadius <= 0) {
    painter.fillRect(box, color);
    return;
  }
  const double sigma = std::min({sigmaOf(blurRadius), box.width() / 2, box.height() / 2});
  const double band = 2 * sigma;
  const QRectF core = box.adjusted(sigma, sigma, -sigma, -sigma);
  QColor clear = color;
  clear.setAlpha(0);
  painter.fillRect(core, color);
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
