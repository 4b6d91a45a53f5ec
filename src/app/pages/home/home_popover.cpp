/*
 * Runs a panel from fade-in to its single answer. Showing it starts an eased value whose steps
 * drive an opacity effect, which is dropped once the panel is opaque. Closing, by a caller or by a
 * press seen outside, completes the choice, leaves a fading picture behind and schedules deletion.
 */
#include "pages/home/home_popover.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "pages/home/home_design.h"
#include "pages/widgets/fading_picture.h"
#include "utils/eased_value.h"

HomePopover::HomePopover(QWidget* parent)
    : QWidget(parent), _shown(new EasedValue(this, fadeMillis, 1, [this] { _fadeStep(); })) {
  setAttribute(Qt::WA_StyledBackground, false);
  // Presses outside the panel go to other widgets, so they can only be noticed by watching the
  // whole application.
  qApp->installEventFilter(this);
}

HomePopover::~HomePopover() {
  if (qApp) qApp->removeEventFilter(this);
  // A panel destroyed while still open answers with nothing, so nobody keeps waiting for it.
  _choice.complete(std::nullopt);
}

double HomePopover::opacity() const { return _shown->value(); }

void HomePopover::close(HomeChoice::Answer answer) {
  if (_choice.isComplete()) return;
  _choice.complete(std::move(answer));
  _leaveFadingPicture();
  hide();
  // Deletion is deferred because close may be running inside an event handler of this panel or of
  // one of its rows.
  deleteLater();
}

void HomePopover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_fade) {
    _fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(_fade);
  }
  _shown->jumpTo(0);
  _shown->easeTo(1);
}

void HomePopover::_fadeStep() {
  if (!_fade) return;
  if (_shown->value() < 1) {
    _fade->setOpacity(_shown->value());
    return;
  }
  // Faded in: the panel paints directly again.
  setGraphicsEffect(nullptr);
  // Removing the effect from the widget deletes it, so the pointer must be cleared as well.
  _fade = nullptr;
}

void HomePopover::_leaveFadingPicture() {
  setGraphicsEffect(nullptr);
  _fade = nullptr;
  FadingPicture::fadeOut(*this, fadeMillis, _shown->value());
}

bool HomePopover::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) close(std::nullopt);
  }
  // The press is not consumed, so it goes on to its target.
  return QWidget::eventFilter(watched, event);
}

void HomePopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.fillPath(outline, HomeDesign::surface(*this));
  painter.setPen(QPen(HomeDesign::border(*this), 1));
  painter.drawPath(outline);
}
