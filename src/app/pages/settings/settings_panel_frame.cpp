/*
 * Paints the panel background and cuts the content to its shape. Boxed, it has an antialiased
 * rounded outline and a mask with the same corners; otherwise it is a plain filled rectangle
 * without a mask. The mask depends on both the boxed state and the size, so setBoxed and
 * resizeEvent each recompute it.
 */
#include "pages/settings/settings_panel_frame.h"

#include "pages/home/home_design.h"
#include "pages/settings/settings_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace {

constexpr int kFrameRadius = 20;

}  // namespace

SettingsPanelFrame::SettingsPanelFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPanelFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void SettingsPanelFrame::setBoxed(bool boxed) {
  _boxed = boxed;
  // The one-pixel margin keeps the content from covering the outline, which is painted underneath
  // the children.
  layout()->setContentsMargins(boxed ? QMargins(1, 1, 1, 1) : QMargins());
  clip();
  update();
}

void SettingsPanelFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!_boxed) {
    painter.fillRect(rect(), SettingsPalette::panelBackground(*this));
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(SettingsPalette::border(*this), 1));
  painter.setBrush(SettingsPalette::panelBackground(*this));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius, kFrameRadius);
}

void SettingsPanelFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clip();
}

// Children are cut at the corners, the outline drawn around them.
void SettingsPanelFrame::clip() {
  if (!_boxed) {
    clearMask();
    return;
  }
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), kFrameRadius, kFrameRadius);
  // A mask works in whole pixels, so the curve is turned into a polygon with integer points; it
  // has no soft edge of its own.
  setMask(QRegion(outline.toFillPolygon().toPolygon()));
}
