/*
 * Lays out, paints and hit-tests a fixed list of navigation entries, either as stacked rows or as
 * equal columns of a bar. Painting and clicking both take their rectangles from entryRect, so what
 * is drawn and what reacts cannot drift apart. The selected index and the statuses are set from
 * outside and only trigger a repaint; a click reports its index through the callback and leaves
 * the selection as it is.
 */
#include "pages/home/home_navigation.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

// The order here is the meaning of every index: selection, statuses, theme lookup and the reported
// click all count along this list.
const std::vector<HomeNavigation::Entry>& HomeNavigation::entries() {
  static const std::vector<Entry> list = {
      {HomeIcon::school, QStringLiteral("学习")},          {HomeIcon::repeat, QStringLiteral("复习")},
      {HomeIcon::cloudSync, QStringLiteral("同步与备份")}, {HomeIcon::deleteOutline, QStringLiteral("回收站")},
      {HomeIcon::personOutline, QStringLiteral("我的")},   {HomeIcon::localActivity, QStringLiteral("活动中心")},
  };
  return list;
}

HomeNavigation::HomeNavigation(bool vertical, std::function<void(int)> onSelected, QWidget* parent)
    : QWidget(parent), _vertical(vertical), _onSelected(std::move(onSelected)), _statuses(entries().size()) {
  setCursor(Qt::PointingHandCursor);
  if (_vertical) {
    // Six rows of 48 with 4 below each make 312, the gap under the last row included. sizeHint and
    // entryRect use the same step and must change with it.
    setFixedHeight(int(entries().size()) * (rowHeight + 4));
  } else {
    setFixedHeight(barHeight);
  }
}

QSize HomeNavigation::sizeHint() const {
  return _vertical ? QSize(240, int(entries().size()) * (rowHeight + 4)) : QSize(480, barHeight);
}

void HomeNavigation::setSelectedIndex(int index) {
  _selectedIndex = index;
  update();
}

void HomeNavigation::setStatus(int index, Status status) {
  // The index is not checked and has to lie within entries().
  _statuses[size_t(index)] = std::move(status);
  update();
}

QRect HomeNavigation::entryRect(int index) const {
  if (_vertical) return {0, index * (rowHeight + 4), width(), rowHeight};
  const int count = int(entries().size());
  // Both edges are computed from the full width, so rounding leaves no gaps or overlaps: at width
  // 100 the columns start at 0, 16, 33, 50, 66 and 83, and the last one ends at 100.
  const int left = width() * index / count;
  return {left, 0, width() * (index + 1) / count - left, height()};
}

void HomeNavigation::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < int(entries().size()); ++i) {
    if (entryRect(i).contains(event->position().toPoint())) {
      // A release in the gap between two rows matches no rectangle and reports nothing.
      _onSelected(i);
      return;
    }
  }
}

void HomeNavigation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < int(entries().size()); ++i) {
    if (_vertical) {
      paintRow(painter, i, entryRect(i));
    } else {
      paintBarEntry(painter, i, entryRect(i));
    }
  }
}

void HomeNavigation::paintRow(QPainter& painter, int index, const QRect& box) const {
  const HomeTabTheme& theme = HomeDesign::themeForIndex(index);
  const bool selected = index == _selectedIndex;
  if (selected) {
    QPainterPath background;
    background.addRoundedRect(QRectF(box), 14, 14);
    painter.fillPath(background, theme.resolveSelectedBackgroundColor(*this));
  }
  const QColor foreground = selected ? theme.accentColor : HomeDesign::primaryText(*this);
  HomeIcon::paint(painter, QRectF(box.left() + 14, box.center().y() - 11, 22, 22), entries()[size_t(index)].glyph,
                  foreground);
  const Status& status = _statuses[size_t(index)];
  QFont statusFont = font();
  statusFont.setPixelSize(13);
  // The 8 extra pixels keep the label off the status; without a status nothing is reserved and the
  // label may use the space.
  const int statusWidth = status.text.isEmpty() ? 0 : QFontMetrics(statusFont).horizontalAdvance(status.text) + 8;
  if (statusWidth > 0) {
    painter.setFont(statusFont);
    painter.setPen(status.color.value_or(HomeDesign::secondaryText(*this)));
    painter.drawText(QRect(box.right() - 14 - statusWidth, box.top(), statusWidth, box.height()),
                     Qt::AlignRight | Qt::AlignVCenter, status.text);
  }
  QFont label = font();
  label.setPixelSize(15);
  label.setBold(selected);
  painter.setFont(label);
  painter.setPen(foreground);
  // The label starts 12 past the icon, which covers 14 to 36. In a row 240 wide without status it
  // gets 240 - 48 - 14 = 178 pixels, and a status 30 wide takes 38 of them. A very narrow row ends
  // at 0, not below.
  const QRect labelBox(box.left() + 48, box.top(), std::max(0, box.width() - 48 - 14 - statusWidth), box.height());
  painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(label).elidedText(entries()[size_t(index)].label, Qt::ElideRight, labelBox.width()));
}

void HomeNavigation::paintBarEntry(QPainter& painter, int index, const QRect& box) const {
  const bool selected = index == _selectedIndex;
  const QColor foreground =
      selected ? HomeDesign::themeForIndex(index).accentColor : HomeDesign::secondaryText(*this);
  HomeIcon::paint(painter, QRectF(box.center().x() - 12, box.top() + 9, 24, 24), entries()[size_t(index)].glyph,
                  foreground);
  QFont label = font();
  label.setPixelSize(11);
  label.setBold(selected);
  painter.setFont(label);
  painter.setPen(foreground);
  // The icon covers 9 to 33 from the top and the label 36 to 54, which fits the bar's height of
  // 62.
  painter.drawText(QRect(box.left(), box.top() + 36, box.width(), 18), Qt::AlignCenter,
                   QFontMetrics(label).elidedText(entries()[size_t(index)].label, Qt::ElideRight, box.width() - 4));
}
