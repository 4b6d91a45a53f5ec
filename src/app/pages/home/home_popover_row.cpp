/*
 * Paints a menu row from a fixed look and passes clicks on to a callback. Painting works inwards
 * from both edges: the icon moves the left limit, the check mark the right one, and the label gets
 * what remains. Entering and leaving only set the target of the hover value, whose steps ask for
 * the repaints.
 */
#include "pages/home/home_popover_row.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "utils/eased_value.h"

namespace {

constexpr int kPadding = 14;
constexpr int kIconBox = 26;
constexpr int kCheckSize = 18;

}  // namespace

HomePopoverRow::HomePopoverRow(QString label, Look look, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent),
      _label(std::move(label)),
      _look(std::move(look)),
      _onClick(std::move(onClick)),
      _hover(new EasedValue(this, lookMillis, 0, [this] { update(); })) {
  setFixedHeight(_look.height);
  setCursor(Qt::PointingHandCursor);
  setToolTip(_label);
}

void HomePopoverRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor foreground = _look.selected ? _look.accent : HomeDesign::primaryText(*this);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
  if (_look.selected) {
    painter.fillPath(box, _look.selectedBackground);
  } else if (_hover->value() > 0) {
    QColor hover = HomeDesign::primaryText(*this);
    // The highlight is a faint veil of the text colour: alpha 14 of 255 when fully hovered, 7
    // halfway through. A selected row shows its own background instead.
    hover.setAlphaF(float(14 / 255.0 * _hover->value()));
    painter.fillPath(box, hover);
  }
  int left = kPadding;
  if (_look.glyph) {
    const QRectF iconBox(left, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    HomeIcon::paintWithArrow(painter, iconBox.adjusted(4, 4, -4, -4), *_look.glyph, _look.arrow, foreground);
    // With an icon the label starts at 14 + 26 + 8 = 48, without one at 14.
    left += kIconBox + 8;
  }
  int right = width() - kPadding;
  if (_look.showCheck && _look.selected) {
    HomeIcon::paint(painter, QRectF(right - kCheckSize, (height() - kCheckSize) / 2.0, kCheckSize, kCheckSize),
                    HomeIcon::check, _look.accent);
    // In a row 240 wide the right limit moves from 226 to 200, so beside an icon the label has 152
    // pixels.
    right -= kCheckSize + 8;
  }
  QFont text = font();
  text.setPixelSize(14);
  text.setBold(_look.selected && _look.showCheck);
  painter.setFont(text);
  painter.setPen(foreground);
  const QRect labelBox(left, 0, std::max(0, right - left), height());
  painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(text).elidedText(_label, Qt::ElideRight, labelBox.width()));
}

void HomePopoverRow::mouseReleaseEvent(QMouseEvent* event) {
  // The widget that took the press also gets the release, so letting go outside the row has to be
  // ruled out here.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onClick();
}

void HomePopoverRow::enterEvent(QEnterEvent*) { _hover->easeTo(1); }

void HomePopoverRow::leaveEvent(QEvent*) { _hover->easeTo(0); }
