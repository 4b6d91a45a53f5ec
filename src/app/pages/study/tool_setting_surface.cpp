/*
 * Fills a widget with a bordered rounded shape, and must be called from its paintEvent.
 */
#include "pages/study/tool_setting_surface.h"

#include "pages/study/tool_bar_helper.h"

#include <QPainter>
#include <QWidget>

void paintToolSettingSurface(QWidget& widget, double cornerRadius) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ToolBarHelper::toolSettingBorderColor(widget), 1));
  painter.setBrush(ToolBarHelper::toolSettingSurfaceColor(widget));
  // The half-pixel inset keeps the 1-wide border wholly inside the widget instead of cutting its
  // outer half.
  painter.drawRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
