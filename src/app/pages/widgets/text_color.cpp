/*
 * Sets both text roles, as labels draw with WindowText and editors with Text.
 */
#include "pages/widgets/text_color.h"

#include <QPalette>
#include <QWidget>

void setTextColor(QWidget& widget, const QColor& color) {
  QPalette colors = widget.palette();
  colors.setColor(QPalette::WindowText, color);
  colors.setColor(QPalette::Text, color);
  widget.setPalette(colors);
}
