/*
 * Draws one numbered swatch of a palette and reports taps on it. The constructor fixes the colour,
 * number and selection and wires the click to the callback, which may be empty. Painting then
 * works from those stored values alone, picking the digit's colour from the luminance of the
 * swatch through the helpers below.
 */
#include "pages/study/extract_palette_color_button.h"

#include "pages/study/tool_bar_helper.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr QRgb selectedFrame = 0xFF1246FF;
constexpr QRgb darkNumber = 0xCC1D2433;
constexpr double cornerRadius = 8;

// Undoes the sRGB gamma of a channel in 0 to 1, since luminance weights hold only for linear
// light. A mid grey of 0.5 becomes about 0.21, so it counts as dark.
double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& color) {
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

}  // namespace

ExtractPaletteColorButton::ExtractPaletteColorButton(QWidget* parent, QColor color, int number, bool selected,
                                                     std::function<void()> onTap)
    : QAbstractButton(parent), _color(color), _number(number), _selected(selected) {
  setObjectName(QStringLiteral("extract_palette_color_%1").arg(number));
  setCursor(Qt::PointingHandCursor);
  setCheckable(true);
  // The frame is painted from _selected, not from this checked state.
  setChecked(selected);
  setAccessibleName(QStringLiteral("颜色 ") + QString::number(number));
  setFixedHeight(36);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

QColor ExtractPaletteColorButton::numberColorOn(const QColor& color) {
  return relativeLuminance(color) > paleLuminance ? QColor::fromRgba(darkNumber) : QColor(Qt::white);
}

void ExtractPaletteColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double frame = _selected ? 2 : 1;
  // Half the pen width is inset so that the stroke isn't clipped; the extra pixel at the bottom
  // leaves room for the shadow.
  const QRectF box = QRectF(rect()).adjusted(1 + frame / 2, frame / 2, -1 - frame / 2, -1 - frame / 2);
  // A faint shadow a pixel below.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 10));
  painter.drawRoundedRect(box.translated(0, 1), cornerRadius, cornerRadius);
  painter.setPen(QPen(_selected ? QColor::fromRgba(selectedFrame) : ToolBarHelper::toolSettingBorderColor(*this), frame));
  painter.setBrush(_color);
  painter.drawRoundedRect(box, cornerRadius, cornerRadius);
  QFont font = this->font();
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(numberColorOn(_color));
  painter.drawText(box, Qt::AlignCenter, QString::number(_number));
}
