/*
 * Paints a rounded button itself, showing either its label or a spinner beside the busy text.
 * setLoading switches between the two and runs the timer, whose ticks advance the spinner's angle
 * and request a repaint. The accessible name follows the text shown.
 */
#include "widgets/loading_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

LoadingButton::LoadingButton(QString label, QColor fill, QWidget* parent)
    : QPushButton(parent), _label(std::move(label)), _fill(std::move(fill)), _spin(new QTimer(this)) {
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(52);
  _spin->setInterval(60);
  connect(_spin, &QTimer::timeout, this, [this] {
    // 30 degrees every 60 ms makes a full turn in 720 ms.
    _spinAngle = (_spinAngle + 30) % 360;
    update();
  });
  setAccessibleName(_label);
}

void LoadingButton::setLoading(bool loading) {
  // Repeating the current state leaves the running timer undisturbed.
  if (_loading == loading) return;
  _loading = loading;
  loading ? _spin->start() : _spin->stop();
  setAccessibleName(shownText());
  update();
}

void LoadingButton::setLabel(QString label) {
  _label = std::move(label);
  setAccessibleName(shownText());
  update();
}

QString LoadingButton::shownText() const { return _loading ? QStringLiteral("处理中...") : _label; }

void LoadingButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  // The pressed shade takes precedence over the hover shade.
  painter.fillPath(shape, isDown() ? _fill.darker(115) : underMouse() ? _fill.lighter(108) : _fill);
  QFont font = this->font();
  font.setPixelSize(16);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  if (!_loading) {
    painter.drawText(rect(), Qt::AlignCenter, _label);
    return;
  }
  const QString text = shownText();
  const int textWidth = painter.fontMetrics().horizontalAdvance(text);
  // Centres spinner, gap and text as one block. With a width of 200 and text 72 wide, the block is
  // 100 and starts at 50; the spinner begins at 51 and the text at 78.
  const int left = (width() - (20 + 8 + textWidth)) / 2;
  const QRectF spinner(left + 1, height() / 2.0 - 9, 18, 18);
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated angle turns the
  // spinner clockwise. The 270 degree span leaves a quarter open.
  painter.drawArc(spinner, -_spinAngle * 16, 270 * 16);
  painter.drawText(QRect(left + 28, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}
