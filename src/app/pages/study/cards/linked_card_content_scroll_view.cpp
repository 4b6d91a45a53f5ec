/*
 * Shows a tile's contents at their natural height up to a limit and scrolls them inside beyond it.
 * Wheel movement is turned into a pixel delta, applied to the inner scroll bar first, and whatever
 * does not fit goes to the nearest scroll area among the ancestors.
 */
#include "pages/study/cards/linked_card_content_scroll_view.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A wheel notch, as Qt's own scroll areas take it: three steps.
constexpr double pixelsPerNotch = 60;

}  // namespace

LinkedCardContentScrollView::LinkedCardContentScrollView(QWidget* contents, int maxHeight, QWidget* parent)
    : QScrollArea(parent), _maxHeight(maxHeight) {
  setObjectName(QStringLiteral("linked_card_content_scroll_view"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(true);
  setBackgroundRole(QPalette::NoRole);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setWidget(contents);
  // setWidget fills it; the tile's surface shows instead.
  contents->setAutoFillBackground(false);
  contents->installEventFilter(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LinkedCardContentScrollView::setMaxContentHeight(int maxHeight) {
  if (_maxHeight == maxHeight) return;
  _maxHeight = maxHeight;
  updateGeometry();
}

// Contents whose height depends on the width, such as wrapped text, are measured for that width;
// others give their size hint. With a limit of 620, contents of 400 get 400 and contents of 900
// get 620 and scroll.
int LinkedCardContentScrollView::heightForWidth(int width) const {
  const QWidget* contents = widget();
  const int natural = contents->hasHeightForWidth() ? contents->heightForWidth(width)
                                                    : contents->sizeHint().height();
  return std::min(natural, _maxHeight);
}

QSize LinkedCardContentScrollView::sizeHint() const {
  return {widget()->sizeHint().width(), std::min(widget()->sizeHint().height(), _maxHeight)};
}

// Lets a layout make the view smaller than its contents, which then scroll.
QSize LinkedCardContentScrollView::minimumSizeHint() const { return {0, 0}; }

bool LinkedCardContentScrollView::eventFilter(QObject* watched, QEvent* event) {
  // The tile measures this view, so a change of its contents is one of its own.
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

QAbstractScrollArea* LinkedCardContentScrollView::_enclosingList() const {
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
    if (auto* list = qobject_cast<QAbstractScrollArea*>(ancestor)) return list;
  return nullptr;
}

// With the inner bar at 90 of 100 and a delta of 60, wanted is 150 and kept 100, so the list gets
// the remaining 50. Past the top the excess is negative and moves the list up.
void LinkedCardContentScrollView::scrollByLinked(double delta) {
  QScrollBar& inner = *verticalScrollBar();
  const double wanted = inner.value() + delta;
  const double kept = std::clamp(wanted, double(inner.minimum()), double(inner.maximum()));
  inner.setValue(int(std::lround(kept)));
  const double excess = wanted - kept;
  QAbstractScrollArea* list = _enclosingList();
  if (!list || std::abs(excess) < minimumHandedOver) return;
  QScrollBar& outer = *list->verticalScrollBar();
  const double next = std::clamp(outer.value() + excess, double(outer.minimum()), double(outer.maximum()));
  // At the end of the list's own range next equals its value, and the bar is left alone.
  if (std::abs(next - outer.value()) >= minimumHandedOver) outer.setValue(int(std::lround(next)));
}

void LinkedCardContentScrollView::wheelEvent(QWheelEvent* event) {
  // Pixel deltas are used as they come; otherwise one notch of 120 units makes 60 pixels. The sign
  // is turned because Qt reports a downward scroll as negative.
  const double delta = !event->pixelDelta().isNull() ? -event->pixelDelta().y()
                                                     : -event->angleDelta().y() / 120.0 * pixelsPerNotch;
  // Purely horizontal movement has no vertical delta and is left to the base class.
  if (delta == 0) return QScrollArea::wheelEvent(event);
  scrollByLinked(delta);
  // Accepted even when nothing moved: scrollByLinked has already served the list, which would
  // scroll a second time if the event went on to it.
  event->accept();
}
