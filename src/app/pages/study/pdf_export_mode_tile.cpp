/*
 * Draws a checkable button by hand as a rounded card with an icon over its label. Qt keeps the
 * checked state, and paintEvent reads it on each repaint to pick tint, fill and border width.
 */
#include "pages/study/pdf_export_mode_tile.h"

#include "pages/study/pdf_export_colors.h"
#include "pages/widgets/icon_glyph.h"

#include <QPainter>
#include <QPainterPath>

PdfExportModeTile::PdfExportModeTile(QWidget* parent, PdfDocumentExportMode mode, const QString& label, char32_t icon)
    : QAbstractButton(parent), _mode(mode), _icon(icon) {
  setText(label);
  setAccessibleName(label);
  setCheckable(true);
  // Checking one tile unchecks the other auto-exclusive buttons with the same parent, so tiles
  // that form one choice must share a parent widget.
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(minimumHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PdfExportModeTile::sizeHint() const { return {160, minimumHeight}; }

void PdfExportModeTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool selected = isChecked();
  const PdfExportColors colors(palette());
  const QColor tint = selected ? colors.accent : colors.neutral;
  const double border = selected ? 1.5 : 1.0;
  // A pen is centred on its path, so the frame moves in by half the border; at 1.5 that is 0.75 on
  // each side. Without it the outer half of the stroke would be clipped.
  const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  painter.setPen(QPen(tint, border));
  painter.setBrush(selected ? colors.accentWash : colors.surface);
  painter.drawRoundedRect(frame, 10, 10);
  painter.setPen(tint);
  painter.setFont(IconGlyph::font(28));
  // Icon and label are placed from the vertical middle: at a height of 94 the icon box spans 17 to
  // 49 and the label box 53 to 77.
  const QRectF iconBox(0, height() / 2.0 - 30, width(), 32);
  painter.drawText(iconBox, Qt::AlignCenter, IconGlyph::text(_icon));
  QFont label = font();
  label.setPointSizeF(13);
  label.setWeight(QFont::DemiBold);
  painter.setFont(label);
  painter.drawText(QRectF(6, height() / 2.0 + 6, width() - 12, 24), Qt::AlignCenter, text());
}
