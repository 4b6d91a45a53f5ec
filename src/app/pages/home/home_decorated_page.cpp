/*
 * Paints the page background and, if asked, three translucent circles behind a single child that
 * fills the page. Positions and colours are worked out anew in each paint from the current size
 * and theme, so no geometry or colour is stored that a resize or theme change would make stale.
 */
#include "pages/home/home_decorated_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include "pages/home/home_design.h"

namespace {

// A circle inscribed in its box, placed from the page's right edge and from
// its top (fromTop) or bottom edge.
struct PatternBlob {
  double boxWidth;
  double boxHeight;
  double vertical;
  bool fromTop;
  double right;
  int darkAlpha;
  int lightAlpha;
};

// On a page of 1000 by 800 the second blob has a box of 480 by 288 at (560, 656). Its circle takes
// the shorter side, 288, and is centred in the box, so it starts at x 656 and reaches 144 below
// the page.
QRectF blobBox(const PatternBlob& blob, QSizeF page) {
  const double w = blob.boxWidth, h = blob.boxHeight;
  const double left = page.width() - blob.right - w;
  const double top = blob.fromTop ? blob.vertical : page.height() - blob.vertical - h;
  const double diameter = std::min(w, h);
  return {left + (w - diameter) / 2, top + (h - diameter) / 2, diameter, diameter};
}

}  // namespace

HomeDecoratedPage::HomeDecoratedPage(QWidget* child, HomeTabTheme theme, bool showLargePattern, QWidget* parent)
    : QWidget(parent), _theme(theme), _showLargePattern(showLargePattern) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

void HomeDecoratedPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), HomeDesign::pageBackground(*this));
  if (_showLargePattern) paintPattern(painter);
}

void HomeDecoratedPage::paintPattern(QPainter& painter) const {
  const double W = width(), H = height();
  // A negative distance pushes the box beyond its edge.
  const PatternBlob blobs[] = {
      {0.34 * W, 0.34 * W, 0.36 * H, true, -0.18 * W, 72, 140},
      {0.48 * W, 0.36 * H, -0.18 * H, false, -0.04 * W, 62, 120},
      {0.34 * W, 0.18 * H, 0.18 * H, false, 0.08 * W, 52, 92},
  };
  const bool dark = HomeDesign::isDark(*this);
  const QColor tint = _theme.resolvePageTintColor(*this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const auto& blob : blobs) {
    QColor colour = tint;
    colour.setAlpha(dark ? blob.darkAlpha : blob.lightAlpha);
    painter.setBrush(colour);
    painter.drawEllipse(blobBox(blob, size()));
  }
}
