/*
 * Draws line pictograms on a 24 by 24 grid centred on (12, 12). The drawing code sets no pen,
 * brush or scale, so it relies on the painter that drawnLineIcon passes to it.
 */
#include "pages/study/tool_setting_icon.h"

#include "pages/study/study_detail_icon.h"

#include <QPainter>
#include <QtMath>

namespace {

void drawIcon(QPainter& painter, ToolSettingIcon icon) {
  switch (icon) {
    case ToolSettingIcon::sun:
      painter.drawEllipse(QPointF(12, 12), 4, 4);
      // Eight rays 45 degrees apart run from 7 to 9.5 off the centre, clear of the disc of radius
      // 4. Ray 2 goes from (12, 19) to (12, 21.5), downwards because y grows that way.
      for (int ray = 0; ray < 8; ++ray) {
        const double angle = ray * M_PI / 4;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(QPointF(12, 12) + direction * 7, QPointF(12, 12) + direction * 9.5);
      }
      return;
    case ToolSettingIcon::camera:
      painter.drawRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
      // The three lines form a hump that starts and ends on the body's top edge at y 7.
      painter.drawLine(QPointF(8.5, 7), QPointF(10, 4.5));
      painter.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
      painter.drawLine(QPointF(14, 4.5), QPointF(15.5, 7));
      painter.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
      return;
    case ToolSettingIcon::line:
      painter.drawLine(QPointF(4, 12), QPointF(20, 12));
      return;
    case ToolSettingIcon::square:
      painter.drawRect(QRectF(5, 5, 14, 14));
      return;
  }
}

}  // namespace

QIcon toolSettingIcon(ToolSettingIcon icon, const QColor& color, int size) {
  return drawnLineIcon(color, size, [icon](QPainter& painter) { drawIcon(painter, icon); });
}
