#include "pages/study/tool_palette_slots.h"

#include "toolkit/async/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

ToolPaletteSlots::ToolPaletteSlots(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setFixedHeight(slotDiameter + 4);
  setCursor(Qt::PointingHandCursor);
}

int ToolPaletteSlots::slotCount() const { return _options.colors ? int(_options.colors().size()) : 0; }

QPoint ToolPaletteSlots::slotCenter(int index) const {
  const int count = slotCount();
  const double radius = slotDiameter / 2.0 + 2;
  // Equal space between the slots, the outer ones against the edges.
  const double step = count > 1 ? (width() - 2 * radius) / (count - 1) : 0;
  const double x = count > 1 ? radius + index * step : width() / 2.0;
  return QPointF(x, height() / 2.0).toPoint();
}

void ToolPaletteSlots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const PaletteColors colors = _options.colors ? _options.colors() : PaletteColors{};
  const int selected = _options.selected ? _options.selected() : -1;
  for (int index = 0; index < int(colors.size()); ++index) {
    const QPointF center = slotCenter(index);
    const bool isSelected = index == selected;
    const double border = isSelected ? 2 : 1;
    painter.setPen(QPen(isSelected ? _options.selectedBorder : QColor::fromRgba(unselectedBorder), border));
    painter.setBrush(QColor::fromRgba(colors[index]));
    const double radius = (slotDiameter - border) / 2;
    painter.drawEllipse(center, radius, radius);
    if (!isSelected) continue;
    QPainterPath arrow;
    arrow.moveTo(center + QPointF(-5, -2));
    arrow.lineTo(center + QPointF(0, 3));
    arrow.lineTo(center + QPointF(5, -2));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
  }
}

void ToolPaletteSlots::mousePressEvent(QMouseEvent* event) {
  const PaletteColors colors = _options.colors ? _options.colors() : PaletteColors{};
  for (int index = 0; index < int(colors.size()); ++index) {
    if (QLineF(event->position(), slotCenter(index)).length() > slotDiameter / 2.0) continue;
    if (_options.selected && _options.selected() == index) {
      tk::detach(_replaceAsync(index, QColor::fromRgba(colors[index])), QStringLiteral("picking a palette colour"));
    } else if (_options.onSelect) {
      _options.onSelect(index);
      update();
    }
    return;
  }
}

QCoro::Task<void> ToolPaletteSlots::_replaceAsync(int index, QColor color) {
  if (!_options.pickColor) co_return;
  QPointer<ToolPaletteSlots> self(this);
  // The callbacks outlive the row, which the picker's closing may remove.
  const auto onReplace = _options.onReplace;
  const std::optional<QColor> picked = co_await _options.pickColor(color);
  if (picked && onReplace) onReplace(index, picked->rgba());
  if (self) self->update();
}
