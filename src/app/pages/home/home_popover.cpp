#include "pages/home/home_popover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "pages/home/home_design.h"

HomePopover::HomePopover(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  qApp->installEventFilter(this);
}

HomePopover::~HomePopover() {
  if (qApp) qApp->removeEventFilter(this);
  _choice.complete(std::nullopt);
}

void HomePopover::close(HomeChoice::Answer answer) {
  if (_choice.isComplete()) return;
  _choice.complete(std::move(answer));
  hide();
  deleteLater();
}

bool HomePopover::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) close(std::nullopt);
  }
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
