/*
 * Draws one pen's row and turns raw mouse events into the four callbacks in Actions. A press
 * starts a single-shot timer; a release, a drag beyond the start distance or the timeout,
 * whichever comes first, makes the gesture a tap, nothing or a lift. Once the row is lifted, moves
 * and the final release are reported with the pointer's y in the parent's coordinates. The row
 * does not change its own place or index; that is up to the receiver of the callbacks.
 */
#include "pages/study/pen_box_pen_row.h"

#include "pages/study/document_tool_icon.h"
#include "pages/study/document_view_night_palette.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>


PenBoxPenRow::PenBoxPenRow(QWidget* parent, PenBoxPen pen, int index, bool isLast, double scale, Actions actions)
    : QWidget(parent), _pen(std::move(pen)), _index(index), _isLast(isLast), _scale(scale), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("pen_box_pen"));
  // At scale 1.25 the row is 55 pixels high.
  setFixedHeight(int(std::round(44 * scale)));
  _longPress.setSingleShot(true);
  _longPress.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  // A release or a drag stops the timer, so this runs only while the press is still held close to
  // where it began. _isLifted is set before the callback, so a receiver that asks isLifted() gets
  // true.
  connect(&_longPress, &QTimer::timeout, this, [this] {
    _isLifted = true;
    raise();
    _lift.start();
    _actions.lifted(*this);
  });
  _lift.setStartValue(0.0);
  _lift.setEndValue(1.0);
  _lift.setDuration(160);
  _lift.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_lift, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QString PenBoxPenRow::widthText(double strokeWidth) { return QString::number(strokeWidth, 'f', 1); }

void PenBoxPenRow::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

void PenBoxPenRow::paintEvent(QPaintEvent*) {
  const DocumentViewNightPalette& palette = DocumentViewNightPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = _scale;
  const double lift = _isLifted ? _lift.currentValue().toDouble() : 0;
  QRectF area = rect();
  if (_isLifted) {
    // lift runs from 0 to 1, so the row grows from 1 to 1.12 times its size about its centre. The
    // transform stays in force for the icon and the text below, which grow with it.
    const double grow = 1 + 0.12 * lift;
    painter.translate(area.center());
    painter.scale(grow, grow);
    painter.translate(-area.center());
    QColor wash = palette.selectedBackground;
    wash.setAlpha(110);
    painter.setPen(QPen(palette.selectedBackground, 2.5 * s));
    painter.setBrush(wash);
    // The inset is half the 2.5 wide pen, which keeps the outline inside the row's rectangle
    // before scaling.
    painter.drawRoundedRect(area.adjusted(1.25 * s, 1.25 * s, -1.25 * s, -1.25 * s), 6 * s, 6 * s);
  } else {
    // An unselected row lets the page show through the box.
    if (_selected) {
      painter.fillRect(area, palette.selectedBackground);
      painter.fillRect(QRectF(0, 0, 2 * s, area.height()), palette.iconColor);
    }
    if (!_isLast) painter.fillRect(QRectF(0, area.height() - 1, area.width(), 1), palette.divider);
  }
  const double icon = 30 * s;
  const std::optional<QColor> tip =
      _pen.toolType == DrawToolType::eraser ? std::nullopt : std::optional(QColor::fromRgba(_pen.color));
  // The pencil draws like the fountain pen and has no entry of its own.
  const DocumentTool entry =
      _pen.toolType == DrawToolType::pencil ? DocumentTool::pen : documentToolOf(PageToolKind::pen, _pen.toolType);
  const QPixmap picture = documentToolIcon(entry, palette.iconColor, tip, int(icon))
                              .pixmap(QSize(int(icon), int(icon)), devicePixelRatioF());
  // The picture is rendered at a whole size and stretched to the exact one: at scale 1.25 it is
  // made for 37 pixels and drawn at 37.5.
  painter.drawPixmap(QRectF((area.width() - icon) / 2, (area.height() - icon) / 2, icon, icon), picture,
                     QRectF(picture.rect()));
  QFont font = painter.font();
  // The text never gets smaller than 6 pixels; at scale 0.5 the rounded size would be 4.
  font.setPixelSize(std::max(6, int(std::round(8 * s))));
  painter.setFont(font);
  painter.setPen(palette.titleColor);
  painter.drawText(area.adjusted(0, 0, -3 * s, -2 * s), Qt::AlignRight | Qt::AlignBottom, widthText(_pen.strokeWidth));
}

void PenBoxPenRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  _pressAt = event->position();
  _longPress.start();
}

void PenBoxPenRow::mouseMoveEvent(QMouseEvent* event) {
  if (_isLifted) {
    _actions.moved(*this, mapToParent(event->position()).y());
    return;
  }
  // Moving too far ends both the long press and the tap, and coming back does not revive them.
  // With a start distance of 10, a move of 6 across and 5 down adds up to 11 and cancels.
  if (_pressed && (event->position() - _pressAt).manhattanLength() > QApplication::startDragDistance()) {
    _longPress.stop();
    _pressed = false;
  }
}

void PenBoxPenRow::mouseReleaseEvent(QMouseEvent* event) {
  _longPress.stop();
  // The lifted state is cleared before dropped runs, so isLifted() is already false there.
  // _pressed is written after either callback returns, so the row has to outlive the call.
  if (_isLifted) {
    _isLifted = false;
    _lift.stop();
    update();
    _actions.dropped(*this, mapToParent(event->position()).y());
  } else if (_pressed && rect().contains(event->position().toPoint())) {
    _actions.tapped(*this);
  }
  _pressed = false;
}
