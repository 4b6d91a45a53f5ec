/*
 * Draws the tabs by hand and turns a click into a cell index. Painting and hit testing both take
 * their geometry from cellRect, so they agree. A tap reports its index through the callback; the
 * current tab changes when setCurrentIndex is called, which itself reports nothing.
 */
#include "pages/study/cards/cards_view_tab_bar.h"

#include "pages/study/cards/cards_view_palette.h"

#include <QMouseEvent>
#include <QPainter>

CardsViewTabBar::CardsViewTabBar(QWidget* parent, QStringList titles, std::function<void(int)> onTap)
    : QWidget(parent), _titles(std::move(titles)), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("cards_view_tab_bar"));
  setFixedHeight(barHeight);
}

void CardsViewTabBar::setCurrentIndex(int index) {
  if (_current == index) return;
  _current = index;
  update();
}

// Both edges are rounded down from the full width, so neighbours meet without gaps: 100 pixels
// over three titles give lefts 0, 33, 66 and widths 33, 33, 34. There must be at least one title.
QRect CardsViewTabBar::cellRect(int index) const {
  const int count = int(_titles.size());
  const int left = width() * index / count;
  return QRect(left, 0, width() * (index + 1) / count - left, height() - 1);
}

int CardsViewTabBar::cellAt(QPoint point) const {
  for (int index = 0; index < _titles.size(); ++index)
    if (cellRect(index).contains(point)) return index;
  return -1;
}

void CardsViewTabBar::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.fillRect(rect(), palette.surface);
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider);
  for (int index = 0; index < _titles.size(); ++index) {
    const QRect cell = cellRect(index);
    const bool current = index == _current;
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setWeight(current ? QFont::Bold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(current ? palette.accent : palette.textSecondary);
    painter.drawText(cell.adjusted(0, 0, 0, -2), Qt::AlignCenter, _titles[index]);
    // In a bar 40 high the underline fills rows 36 and 37.
    if (current) painter.fillRect(QRect(cell.left() + cell.width() / 4, cell.bottom() - 2, cell.width() / 2, 2), palette.accent);
  }
}

void CardsViewTabBar::mouseReleaseEvent(QMouseEvent* event) {
  const int index = cellAt(event->position().toPoint());
  if (index >= 0 && event->button() == Qt::LeftButton && _onTap) _onTap(index);
}
