/*
 * Paints a two-state switch from the checked state that QAbstractButton keeps, with the thumb
 * moving at once and no animation.
 */
#include "pages/study/tool_setting_switch.h"

#include "pages/study/tool_bar_helper.h"

#include <QPainter>

namespace {

constexpr double scale = 0.72;
// A normal switch's track and thumb.
constexpr double trackWidth = 52 * scale;
constexpr double trackHeight = 32 * scale;
constexpr double thumbInset = 4 * scale;

}  // namespace

ToolSettingSwitch::ToolSettingSwitch(QWidget* parent) : QAbstractButton(parent) {
  // Without this a click would not change isChecked, and the switch would stay off.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

// Rounds the track of 37.44 by 23.04 up to 38 by 24, so its edges are not cut.
QSize ToolSettingSwitch::sizeHint() const { return QSize(qCeil(trackWidth), qCeil(trackHeight)); }

void ToolSettingSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, trackWidth, trackHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? ToolBarHelper::toolSettingAccentColor(*this) : QColor::fromRgba(offTrackColor));
  painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
  // The thumb is 23.04 - 5.76 = 17.28 wide; its left edge lies at 2.88 when off and 17.28 when on.
  const double diameter = trackHeight - 2 * thumbInset;
  const double left = isChecked() ? trackWidth - thumbInset - diameter : thumbInset;
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(left, thumbInset, diameter, diameter));
}
