/*
 * One routine, _arrange, walks the items row by row both to answer heightForWidth without moving
 * anything and to place them in setGeometry, so the two agree on where rows break. Items that
 * report themselves empty take no room and no gap.
 */
#include "pages/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), _spacing(spacing) {}

FlowLayout::~FlowLayout() {
  // The layout owns its items; deleting a QWidgetItem leaves its widget alone.
  for (QLayoutItem* item : _items) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.push_back(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? _items[std::size_t(index)] : nullptr;
}

// The caller owns the item it gets back.
QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = _items[std::size_t(index)];
  _items.erase(_items.begin() + index);
  invalidate();
  return item;
}

int FlowLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

// As narrow as the widest item, as high as the items stacked at that width.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size.grownBy(margins);
}

// The size of one unbroken row: items 40 and 60 wide with a spacing of 8 give 108, before the
// margins.
QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    width += (width > 0 ? _spacing : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  return QSize(width, height).grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    // A row's first item stays even when it is too wide, as a new row would give it no more room.
    // right() is the last pixel inside, hence the + 1: in an area 100 wide from 0, an item ending
    // at 100 still fits.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + _spacing;
      rowHeight = 0;
    }
    if (place) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + _spacing;
    rowHeight = std::max(rowHeight, size.height());
  }
  const QMargins margins = contentsMargins();
  // Counted from the top of rect, so the top margin, where y started, is included.
  return y + rowHeight - rect.y() + margins.bottom();
}
